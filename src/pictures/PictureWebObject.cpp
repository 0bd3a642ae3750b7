/*
 * Answers the page's picture requests by name. The constructor fills functions_ with one handler
 * per request name. Each handler decodes its parameters and returns an error status at once when
 * they are missing or malformed. Otherwise it returns ok and answers later through fulfill, reject
 * or handleAdditional, on whatever thread the library completes on. Folders are found through the
 * platform library's sources, pictures through findImage, and retained copies through the retained
 * store; listings run on workQueue_, and disk-bound work moves to the shared background queue.
 */
#include "pictures/PictureWebObject.h"

#include "bridge/LocalURL.h"
#include "bridge/ValueEncoding.h"
#include "core/queues/BackgroundQueue.h"
#include "core/Log.h"
#include "core/queues/MainQueue.h"
#include "pictures/model/ImageFolder.h"
#include "pictures/model/ImageItemsResponse.h"
#include "pictures/PictureRequests.h"
#include "pictures/render/RenditionFacts.h"
#include "pictures/folders/WatchController.h"
#include "server/AjaxProxy.h"

#include <glib.h>

namespace zeb {
namespace {

// JSON whose keys keep the order they were written in.
struct OrderedJSON {
    // Lets encodeValue dump ordered JSON, such as the output of jsonOfFolder and jsonOfPicture,
    // without reordering its keys.
    nlohmann::ordered_json json;
};

std::string encodeValue(const OrderedJSON& value) {
    return value.json.dump();
}

// String parameters are JSON strings: escapes are resolved, so a name with a quote or a
// backslash gives back the identifier that was sent.
Result<std::string> decodeString(const WebRequest& request) {
    // No payload gives parametersMissing. A payload that is not valid JSON or not a JSON string
    // gives a dataCorrupted error with the parser's text: the bare text abc fails, while "abc"
    // gives abc.
    if (!request.data()) {
        return makeError(WebCommError::parametersMissing);
    }
    try {
        return nlohmann::json::parse(*request.data()).get<std::string>();
    } catch (const std::exception& error) {
        return Error(std::string("dataCorrupted: ") + error.what());
    }
}

OrderedJSON foldersJSON(const std::vector<std::shared_ptr<ImageFolder>>& folders) {
    // Starts as an array, so an empty folder list still encodes as [].
    OrderedJSON list{nlohmann::ordered_json::array()};
    for (const auto& folder : folders) {
        list.json.push_back(jsonOfFolder(*folder));
    }
    return list;
}

} // namespace

PictureWebObject::PictureWebObject(std::shared_ptr<ImageLibrary> imageLibrary, std::shared_ptr<OpenPanel> openPanel)
    : imageLibrary_(std::move(imageLibrary)), openPanel_(std::move(openPanel)) {
    // Turns a member handler into a callable bound to this object.
    auto bind = [this](Status (PictureWebObject::*function)(const WebRequest&)) {
        return [this, function](const WebRequest& request) { return (this->*function)(request); };
    };
    // Fixes load's three flags for one request name: loadImage asks for a preview, loadScaledImage
    // for a scaled rendition, loadScaledImageWithExtendedData adds the rendition's facts, and
    // loadUnscaledImage keeps the full size.
    auto loader = [this](bool preview, bool unscaled, bool extendedData) {
        return [=, this](const WebRequest& request) { return load(request, preview, unscaled, extendedData); };
    };
    functions_ = {
        {"getRootFolders", bind(&PictureWebObject::getRootFolders)},
        {"getPictureCount", bind(&PictureWebObject::getPictureCount)},
        {"getItems", bind(&PictureWebObject::getItems)},
        {"loadImage", loader(true, false, false)},
        {"loadScaledImage", loader(false, false, false)},
        {"loadScaledImageWithExtendedData", loader(false, false, true)},
        {"loadUnscaledImage", loader(false, true, false)},
        {"checkImage", bind(&PictureWebObject::checkImage)},
        {"importImage", bind(&PictureWebObject::importImage)},
        {"retainImage", bind(&PictureWebObject::retainImage)},
        {"setRetainedImages", bind(&PictureWebObject::setRetainedImages)},
        {"releaseImage", bind(&PictureWebObject::releaseImage)},
        {"getRetainedImageContexts", bind(&PictureWebObject::getRetainedImageContexts)},
        {"getRetainedImageInfo", bind(&PictureWebObject::getRetainedImageInfo)},
        {"presentOpenPanel", bind(&PictureWebObject::presentOpenPanel)},
        {"removeFolder", bind(&PictureWebObject::removeFolder)},
        {"watchFolder", bind(&PictureWebObject::watchFolder)},
    };
}

Status PictureWebObject::getRootFolders(const WebRequest& request) {
    // The library is captured as a shared pointer, so it stays alive for the queued work.
    workQueue_.async([library = imageLibrary_, request] {
        library->platformLibrary()->rootItems([&request](auto folders) {
            if (!folders) {
                request.reject(folders.error().code);
                return;
            }
            request.fulfill(foldersJSON(*folders));
        });
    });
    return Status::ok();
}

Status PictureWebObject::withFolder(const WebRequest& request,
                                    const std::function<void(std::shared_ptr<ImageFolder>)>& use) {
    auto identifier = decodeString(request);
    if (!identifier) {
        // Decoding failures come back as the call's status; everything after that is answered
        // through the request.
        return identifier.error();
    }
    auto source = imageLibrary_->platformLibrary()->sourceForIdentifier(*identifier);
    if (!source) {
        // An identifier that no source takes is answered with a rejection, while the call itself
        // still succeeds.
        request.reject(GeneralError::inputInvalid);
        return Status::ok();
    }
    source->folderForIdentifier(*identifier, [request, use](auto folder) {
        if (!folder) {
            request.reject(folder.error().code);
            return;
        }
        use(*folder);
    });
    return Status::ok();
}

Status PictureWebObject::getPictureCount(const WebRequest& request) {
    return withFolder(request, [request](std::shared_ptr<ImageFolder> folder) {
        // The folder is captured so that it stays alive until its count answers.
        folder->pictureCount([request, folder](PictureResult<std::int64_t> count) {
            if (count) {
                request.fulfill(*count);
            } else {
                request.reject(count.error().code);
            }
        });
    });
}

Status PictureWebObject::getItems(const WebRequest& request) {
    auto identifier = decodeString(request);
    if (!identifier) {
        return identifier.error();
    }
    // The source lookup and the listing run on workQueue_, not on the caller's thread.
    workQueue_.async([this, request, identifier = *identifier] {
        auto source = imageLibrary_->platformLibrary()->sourceForIdentifier(identifier);
        if (!source) {
            request.reject(GeneralError::inputInvalid);
            return;
        }
        // The listing callback holds the folder as keep, so it stays alive while slices arrive.
        source->folderForIdentifier(identifier, [request](auto folder) {
            if (!folder) {
                request.reject(folder.error().code);
                return;
            }
            // Each slice is encoded on the listing's thread; only the script goes to the page.
            (*folder)->items([request, keep = *folder](const ImageItemsResponse& slice) {
                // items may call back once per slice: a slice with a failure rejects, and any
                // other slice is sent whole with its flags.
                if (slice.failure) {
                    request.reject(slice.failure->code);
                } else {
                    request.fulfill(slice);
                }
            });
        });
    });
    return Status::ok();
}

Status PictureWebObject::load(const WebRequest& request, bool preview, bool unscaled, bool extendedData) {
    auto parameters = request.decodeParameters<LoadImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // loadUnscaledImage skips the size check. Every other name derives the size from the request,
    // and a size that renditionSize refuses rejects the request before any lookup.
    auto size = unscaled ? PictureResult<std::int64_t>(Image::unscaledSize) : Image::renditionSize(parameters->size);
    if (!size) {
        request.reject(size.error().code);
        return Status::ok();
    }
    auto keepPng = parameters->keepPng;
    // An identifier that nothing takes is rejected as inputInvalid.
    imageLibrary_->findImage(parameters->imageID, GeneralError::inputInvalid, [=](auto image) {
        if (!image) {
            request.reject(image.error().code);
            return;
        }
        (*image)->rendition(*size, preview, keepPng, [request, extendedData](const PictureResult<std::string>& file) {
            if (!file) {
                request.reject(file.error().code);
            } else if (!extendedData) {
                request.fulfill(LocalURL::forFile(*file));
            } else if (auto known = RenditionFacts::remembered(*file)) {
                request.fulfill(*known);
            } else {
                // Hashing and reading the header wait for the disk: not on the caller's thread.
                BackgroundQueue::shared().async(
                    [request, rendition = *file] { request.fulfill(RenditionFacts::of(rendition)); });
            }
        });
    });
    return Status::ok();
}

Status PictureWebObject::checkImage(const WebRequest& request) {
    auto identifier = decodeString(request);
    if (!identifier) {
        return identifier.error();
    }
    imageLibrary_->findImage(*identifier, GeneralError::inputInvalid, [request](auto image) {
        if (!image) {
            request.reject(image.error().code);
            return;
        }
        // Answers true only once the picture is found; failures reject with the lookup's code.
        request.fulfill(true);
    });
    return Status::ok();
}

Status PictureWebObject::importImage(const WebRequest& request) {
    auto parameters = request.decodeParameters<ImportImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // A URL that GLib cannot parse fails the call itself instead of being rejected.
    if (!g_uri_is_valid(parameters->url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return makeError(GeneralError::inputInvalid);
    }
    // A URL carrying the __zeb_proxy marker is turned back into the address it proxies; when that
    // fails, the request is rejected as inputInvalid.
    auto address = parameters->url.find("__zeb_proxy") != std::string::npos
                       ? AjaxProxy::unproxiedURL(parameters->url)
                       : std::optional<std::string>(parameters->url);
    if (!address) {
        request.reject(GeneralError::inputInvalid);
        return Status::ok();
    }
    imageLibrary_->retainedImagesSource()->importImage(
        *address, parameters->headerFields, parameters->context, [request](auto image) {
            if (!image) {
                request.reject(image.error().code);
                return;
            }
            // The imported picture is answered with the same fields a listing gives it.
            request.fulfill(OrderedJSON{jsonOfPicture(**image)});
        });
    return Status::ok();
}

Status PictureWebObject::retainImage(const WebRequest& request) {
    auto parameters = request.decodeParameters<RetainImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    auto store = imageLibrary_->retainedImagesSource();
    imageLibrary_->findImage(parameters->imageID, GeneralError::pictureNotExists,
                             [request, store, context = parameters->context](auto image) {
                                 if (!image) {
                                     // Any lookup failure, whatever its code, is reported as
                                     // pictureNotExists.
                                     request.reject(GeneralError::pictureNotExists);
                                     return;
                                 }
                                 // The store copies on the calling thread.
                                 BackgroundQueue::shared().async([request, store, context, picture = *image] {
                                     store->retain(picture, context, [request](auto retained) {
                                         if (!retained) {
                                             request.reject(retained.error().code);
                                             return;
                                         }
                                         request.fulfill(true);
                                     });
                                 });
                             });
    return Status::ok();
}

Status PictureWebObject::setRetainedImages(const WebRequest& request) {
    auto parameters = request.decodeParameters<RetainMultipleImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    auto store = imageLibrary_->retainedImagesSource();
    // images completes on the shared background queue, where retainMultiple runs to its end before
    // the answer. Each progress step sends how many files are retained out of the total.
    imageLibrary_->images(parameters->imageIDs, [request, store, context = parameters->context](auto images) {
        auto failure = store->retainMultiple(images, context, [&request](std::size_t position, std::size_t count) {
            request.handleAdditional(nlohmann::json{{"files_retained", position}, {"total_files", count}});
        });
        if (failure) {
            request.reject(failure->code);
            return;
        }
        request.fulfill(true);
    });
    return Status::ok();
}

Status PictureWebObject::releaseImage(const WebRequest& request) {
    auto parameters = request.decodeParameters<RetainImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // Releasing runs on the shared background queue, with the request and the parameters copied
    // in.
    BackgroundQueue::shared().async([request, store = imageLibrary_->retainedImagesSource(), parameters = *parameters] {
        if (auto failure = store->releaseImage(parameters.imageID, parameters.context)) {
            request.reject(failure->code);
            return;
        }
        request.fulfill(true);
    });
    return Status::ok();
}

Status PictureWebObject::getRetainedImageContexts(const WebRequest& request) {
    // Answered at once, on the calling thread.
    request.fulfill(imageLibrary_->retainedImagesSource()->contexts());
    return Status::ok();
}

Status PictureWebObject::getRetainedImageInfo(const WebRequest& request) {
    auto parameters = request.decodeParameters<RetainMultipleImageRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // Answered synchronously; a failed lookup rejects with its code, but the call still returns
    // ok.
    auto info = imageLibrary_->retainedImagesSource()->retainedImageInfo(parameters->imageIDs, parameters->context);
    if (!info) {
        request.reject(info.error().code);
        return Status::ok();
    }
    request.fulfill(*info);
    return Status::ok();
}

Status PictureWebObject::presentOpenPanel(const WebRequest&) {
    // Without an open panel nothing is shown, and the call still returns ok.
    if (openPanel_) {
        imageLibrary_->platformLibrary()->fileSystemSource()->presentOpenPanel(*openPanel_);
    }
    return Status::ok();
}

Status PictureWebObject::removeFolder(const WebRequest& request) {
    return withFolder(request, [request](std::shared_ptr<ImageFolder> folder) {
        // A failed removal is logged with its description and rejected as io, whatever its cause.
        if (auto status = folder->remove(); !status.isOk()) {
            ZLOG_ERROR("Error removing folder: {}", status.error().description());
            request.reject(GeneralError::io);
        }
    });
}

Status PictureWebObject::watchFolder(const WebRequest& request) {
    // The number is taken before the folder lookup, so when watchFolder is called again before an
    // earlier lookup finishes, only the newest request starts watching.
    auto number = WatchController::shared().numberRequest();
    return withFolder(request, [request, number](std::shared_ptr<ImageFolder> folder) {
        auto start = [request, number, folder] {
            if (WatchController::shared().isLatestRequest(number)) {
                // Each change the folder reports sends the folder's current JSON as an additional
                // answer to the same request.
                folder->watch([request, folder] { request.handleAdditional(OrderedJSON{jsonOfFolder(*folder)}); });
            }
        };
        // Watchers live on the main loop; a library's folder is found on a background thread.
        if (MainQueue::isMainThread()) {
            start();
        } else {
            MainQueue::async(start);
        }
    });
}

} // namespace zeb
