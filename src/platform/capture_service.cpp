#include "platform/capture_service.h"

#include "platform/installed.h"

namespace platform {

ContentFilter ContentFilter::display(const CaptureDisplay& d, std::vector<qint64> excludingApps,
                                     std::vector<uint32_t> exceptingWindows) {
    ContentFilter f;
    f.kind = Kind::display;
    f.displayID = d.displayID;
    f.excludedProcessIDs = std::move(excludingApps);
    f.exceptingWindows = std::move(exceptingWindows);
    return f;
}

CaptureService& captureService() { return Installed<CaptureService>::get("screen capture"); }
void setCaptureService(std::shared_ptr<CaptureService> service) { Installed<CaptureService>::set(std::move(service)); }

}  // namespace platform
