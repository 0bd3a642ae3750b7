#pragma once

#include "bridge/WebObject.h"
#include "core/queues/SerialQueue.h"
#include "text/Dimensions.h"
#include "text/fonts/FontManagerProtocol.h"
#include "text/ZETextRenderer.h"

#include <functional>
#include <memory>
#include <string>

namespace zeb {

// The web object "text": renders text boxes to PNG files ("renderHTML" at a print resolution,
// "renderPreviewHTML" at a width in screen points) and lists the fonts ("getFonts"). Rendering
// and font listing run one at a time on the object's own queue; answers are given on the main
// queue.
class TextWebObject : public WebObject {
public:
    // Device pixels per screen point of the main screen; 1 when there is no screen.
    using ScreenScaleFactor = std::function<double()>;

    explicit TextWebObject(ScreenScaleFactor mainScreenScaleFactor);
    TextWebObject(ScreenScaleFactor mainScreenScaleFactor,
                  std::unique_ptr<FontManagerProtocol> fontManager);

    std::string name() const override { return "text"; }
    const FunctionTable& functions() const override { return functions_; }

    // The web application's font folder in the main bundle.
    static std::string applicationFontsFolder();

private:
    Status renderHTML(const WebRequest& request);
    Status renderPreviewHTML(const WebRequest& request);
    Status getFonts(const WebRequest& request);
    void render(const WebRequest& request, const std::string& html, Dimensions size, double dpi,
                bool forceCenter);
    double screenScaleFactor() const;

    ScreenScaleFactor mainScreenScaleFactor_;
    std::unique_ptr<FontManagerProtocol> fontManager_;
    ZETextRenderer textRenderer;
    FunctionTable functions_;
    // Last, so that it finishes its work before the members above go away.
    SerialQueue workQueue{"text rendering"};
};

} // namespace zeb
