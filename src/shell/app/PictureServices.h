#pragma once

#include <memory>

namespace zeb {

class ImageLibrary;
class ProjectManager;

// The program's one picture library (the retained store, the added folders and the photo
// managers' libraries present) and the project manager working over it. Created on first use,
// on the main thread.
class PictureServices {
public:
    static PictureServices& shared();

    const std::shared_ptr<ImageLibrary>& library() const { return library_; }
    ProjectManager& projects() const { return *projects_; }

private:
    PictureServices();

    std::shared_ptr<ImageLibrary> library_;
    std::unique_ptr<ProjectManager> projects_;
};

} // namespace zeb
