#pragma once
// Compresses a finished libharu page's content stream right away (libharu
// itself would hold it uncompressed until the document is saved).
#include <hpdf.h>

namespace report {

void packHpdfPageContents(HPDF_Page page);

}  // namespace report
