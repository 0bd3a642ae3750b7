/*
 * Declares the web object named "picture", which answers web requests about the user's picture
 * folders through the table that functions() returns. Each private handler takes one WebRequest
 * and returns a Status. The object keeps the image library and open panel it is given as shared
 * pointers, so both live at least as long as it does. It also owns a serial work queue named
 * "picture.work".
 */
#pragma once

#include "bridge/WebObject.h"
#include "core/queues/SerialQueue.h"
#include "pictures/ImageLibrary.h"
#include "transfer/OpenPanel.h"

#include <memory>

namespace zeb {

// The web object "picture": the user's folders and pictures, renditions, retained copies.
class PictureWebObject : public WebObject {
public:
    PictureWebObject(std::shared_ptr<ImageLibrary> imageLibrary, std::shared_ptr<OpenPanel> openPanel);

    std::string name() const override { return "picture"; }
    const FunctionTable& functions() const override { return functions_; }
    // Returns a reference to the held pointer, not a copy, so the reference is valid only while
    // this object lives.
    const std::shared_ptr<ImageLibrary>& imageLibrary() const { return imageLibrary_; }

private:
    Status getRootFolders(const WebRequest& request);
    Status getPictureCount(const WebRequest& request);
    Status getItems(const WebRequest& request);
    Status load(const WebRequest& request, bool preview, bool unscaled, bool extendedData);
    Status checkImage(const WebRequest& request);
    Status importImage(const WebRequest& request);
    Status retainImage(const WebRequest& request);
    Status setRetainedImages(const WebRequest& request);
    Status releaseImage(const WebRequest& request);
    Status getRetainedImageContexts(const WebRequest& request);
    Status getRetainedImageInfo(const WebRequest& request);
    Status presentOpenPanel(const WebRequest& request);
    Status removeFolder(const WebRequest& request);
    Status watchFolder(const WebRequest& request);
    // The folder of a folder identifier parameter, or the answer that it has none.
    Status withFolder(const WebRequest& request, const std::function<void(std::shared_ptr<ImageFolder>)>& use);

    std::shared_ptr<ImageLibrary> imageLibrary_;
    std::shared_ptr<OpenPanel> openPanel_;
    SerialQueue workQueue_{"picture.work"};
    FunctionTable functions_;
};

} // namespace zeb
