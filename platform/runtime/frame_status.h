// The one shape in which every protocol header (platform/win/wire.h, platform/devio/wire.h,
// platform/usb/wire.h) decodes its frames: the bytes received so far in, a FrameStatus out, and on
// kComplete the size of the frame at their front. So one frame reader cuts any of the streams into frames
// without knowing the protocol.
#pragma once

namespace j6 {

enum class FrameStatus {
  kNeedMore,   // the bytes are the start of a frame, or nothing yet
  kComplete,   // a whole frame is at the front
  kMalformed,  // the bytes break the protocol: the connection must close
};

}  // namespace j6
