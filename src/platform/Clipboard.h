// Copy of the picture on show to the system clipboard.
#pragma once

namespace platform {

class Picture;

// Bitmaps and JPEG pictures go as their decoded image (palette colours
// kept); metafiles as their file bytes under the metafile types plus a
// rendered image. No picture: the assignment error for nil; an icon: the
// icon error. Neither error touches what the clipboard holds.
void CopyPictureToClipboard(const Picture& picture);

} // namespace platform
