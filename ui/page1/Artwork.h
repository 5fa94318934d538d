#pragma once

#include <QImage>

// The kiosk's page pictures, painted from shapes so that the project owns
// every pixel. Each returns a picture of the size the pages are laid out for.
namespace Artwork {

QImage Background();  // 1600 x 1200, behind pages 1 and 5
QImage Minimize();    // 59 x 59
QImage Close();       // 60 x 60
QImage Back();        // 107 x 109
QImage Next();        // 107 x 110
QImage ZoomIn();      // 246 x 246
QImage ZoomOut();     // 246 x 246
QImage BurnCd();      // 204 x 204
QImage FlashDrive();  // 204 x 204
QImage Empty();       // 1 x 1, one fully transparent white pixel

} // namespace Artwork
