#pragma once
// The one page set-up of every badge and ticket printer: full page, no margins, the page exactly
// width x height mm in portrait as given (a page wider than high stays so, never turned).

class QPrinter;

namespace printing {

void setPrinterPage(QPrinter &printer, double widthMm, double heightMm);

}  // namespace printing
