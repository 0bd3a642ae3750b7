/*
 * Holds the one picture library, built from the photo sources present, and the project manager
 * made over it. It is created on the first shared() call and never deleted.
 */
#include "shell/app/PictureServices.h"

#include "photolibraries/PhotoLibraries.h"
#include "pictures/ImageLibrary.h"
#include "projects/ProjectManager.h"

namespace zeb {

PictureServices::PictureServices()
    : library_(ImageLibrary::makeDefault(PhotoLibraries::presentSources())),
      projects_(ProjectManager::overLibrary(library_)) {}

PictureServices& PictureServices::shared() {
    static PictureServices* services = new PictureServices;
    return *services;
}

} // namespace zeb
