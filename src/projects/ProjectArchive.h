#pragma once

#include <string>

namespace zeb {

// The names and texts of the project archive: a zip archive whose first entry "mimetype" tells
// the kind of project, with a version file, the project's texts and its pictures.
class ProjectArchive {
public:
    static constexpr const char* standardMimeType = "application/zeb-project+zip";
    static constexpr const char* kelvoMimeType = "application/zeb-kelvo-project+zip";
    static constexpr const char* fileVersion = "1.0.0.0";

    static constexpr const char* mimetypeEntry = "mimetype";
    static constexpr const char* versionEntry = "META-INF/file-version";
    static constexpr const char* metadataEntry = "META-INF/metadata.json";
    static constexpr const char* projectIdEntry = "META-INF/project-id";
    static constexpr const char* descriptorEntry = "PROJECT/projectDescriptor.json";
    static constexpr const char* picturesFolder = "PROJECT/IMAGES/";
    static constexpr const char* projectFolder = "PROJECT/";
    // Stands in for an empty folder, which would otherwise not survive the archive.
    static constexpr const char* placeholderName = ".DS_Store";

    // The picture's entry: its identifier with every "/" written as "%2F", nothing else changed.
    static std::string pictureEntryName(const std::string& identifier);
    // The identifier a picture file name stands for: every "%2F" read as "/".
    static std::string identifierOfPictureFile(const std::string& fileName);
    // Kelvo project ids name a file and a folder of the load/save folder and are replaced
    // inside the project's JSON: only short names of letters, digits, "-" and "_" are taken.
    static bool isSafeProjectId(const std::string& projectId);
    // Every occurrence of `from` replaced, left to right.
    static std::string replacingAll(std::string text, const std::string& from, const std::string& to);
    // White space and line ends removed from both ends.
    static std::string trimmed(const std::string& text);
};

} // namespace zeb
