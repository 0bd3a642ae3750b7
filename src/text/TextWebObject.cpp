/*
 * Answers page requests to render HTML to a PNG and to list fonts. Each named function decodes its
 * parameters, hands the work to the work queue and fulfils or rejects the request on the main
 * queue. Preview rendering first works out a resolution from the target width and the screen
 * scale, then takes the same path.
 */
#include "text/TextWebObject.h"

#include "bridge/GeneralError.h"
#include "core/Bundle.h"
#include "core/queues/MainQueue.h"
#include "text/fonts/FontManager.h"
#include "text/RenderPreviewTextRequest.h"
#include "text/RenderTextRequest.h"
#include "text/RenderTextResponse.h"

#include <algorithm>
#include <cmath>

namespace zeb {
namespace {
constexpr double millimetresPerInch = 25.4;
}

TextWebObject::TextWebObject(ScreenScaleFactor mainScreenScaleFactor)
    : TextWebObject(std::move(mainScreenScaleFactor),
                    std::make_unique<FontManager>(applicationFontsFolder())) {}

TextWebObject::TextWebObject(ScreenScaleFactor mainScreenScaleFactor,
                             std::unique_ptr<FontManagerProtocol> fontManager)
    : mainScreenScaleFactor_(std::move(mainScreenScaleFactor)),
      fontManager_(std::move(fontManager)), textRenderer(applicationFontsFolder()) {
    // The lambdas capture this, so the object must outlive every call made through this table.
    functions_ = {
        {"renderHTML", [this](const WebRequest& request) { return renderHTML(request); }},
        {"renderPreviewHTML",
         [this](const WebRequest& request) { return renderPreviewHTML(request); }},
        {"getFonts", [this](const WebRequest& request) { return getFonts(request); }},
    };
}

std::string TextWebObject::applicationFontsFolder() {
    return Bundle::main().resourcesPath() + "/sync/bundleStorage/fonts";
}

Status TextWebObject::renderHTML(const WebRequest& request) {
    auto parameters = request.decodeParameters<RenderTextRequest>();
    if (!parameters) {
        return parameters.error();
    }
    render(request, parameters->html, {parameters->width, parameters->height}, parameters->dpi,
           parameters->forceCenter);
    return Status::ok();
}

// The resolution at which the box is `targetWidth` screen points, in device pixels, wide.
Status TextWebObject::renderPreviewHTML(const WebRequest& request) {
    auto parameters = request.decodeParameters<RenderPreviewTextRequest>();
    if (!parameters) {
        return parameters.error();
    }
    // e.g. 200 points over 50 mm at scale 2 give 200 ÷ 50 × 25.4 × 2 = 203.2 dpi.
    double dpi =
        parameters->targetWidth / parameters->width * millimetresPerInch * screenScaleFactor();
    render(request, parameters->html, {parameters->width, parameters->height}, dpi,
           parameters->forceCenter);
    return Status::ok();
}

Status TextWebObject::getFonts(const WebRequest& request) {
    workQueue.async([this, request] {
        auto fonts = fontManager_->availableFonts();
        // A stable sort keeps equal fonts in the order the manager returned them.
        std::stable_sort(fonts.begin(), fonts.end());
        // The result is sent from the main queue, not from the work queue.
        MainQueue::async([request, fonts = std::move(fonts)] { request.fulfill(fonts); });
    });
    return Status::ok();
}

void TextWebObject::render(const WebRequest& request, const std::string& html, Dimensions size,
                           double dpi, bool forceCenter) {
    // The negated test also rejects NaN sizes, which fail both comparisons, before any work is
    // queued.
    if (!(size.width > 0 && size.height > 0)) {
        request.reject(GeneralError::inputInvalid);
        return;
    }
    // The HTML and the other values are copied into the closure because the work runs after render
    // has returned.
    workQueue.async([this, request, html, size, dpi, forceCenter] {
        textRenderer.imageFromHTML(
            html, size, dpi, forceCenter,
            [&request](const std::optional<std::string>& file, bool isClipped) {
                // A render that gives no file rejects with an I/O error; otherwise the response is
                // read from the file on the main queue.
                if (!file) {
                    MainQueue::async([request] { request.reject(GeneralError::io); });
                    return;
                }
                MainQueue::async([request, path = *file, isClipped] {
                    request.fulfill(RenderTextResponse::forFile(path, isClipped));
                });
            });
    });
}

double TextWebObject::screenScaleFactor() const {
    double scale = mainScreenScaleFactor_ ? mainScreenScaleFactor_() : 1.0;
    // A missing, non-finite or non-positive scale counts as 1.
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

} // namespace zeb
