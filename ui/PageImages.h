#pragma once

// Makes the page pictures available under ":/page1/Images/". The library is
// static, so the compiled-in pictures are pulled in only through this call;
// call it before anything loads them. Later calls do nothing.
void RegisterPageImages();
