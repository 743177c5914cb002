#pragma once

#include "include/cef_frame.h"

namespace cefstub {

// The main frame of a browser (pages here have no sub-frames).
class FrameImpl : public CefFrame {
public:
    FrameImpl(int browserId, bool renderSide) : browserId(browserId), renderSide(renderSide) {}

    bool IsValid() override;
    bool IsMain() override { return true; }
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    void LoadURL(const CefString& url) override;
    void LoadString(const CefString& string_val, const CefString& url) override;

private:
    const int browserId;
    const bool renderSide;

    IMPLEMENT_REFCOUNTING(FrameImpl);
};

}  // namespace cefstub
