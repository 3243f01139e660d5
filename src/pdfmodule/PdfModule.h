#pragma once

// What the PDF helper and the module that draws for it agree on.
namespace PdfModule {

// Each page goes to the pages file as its rows of RGB32 pixels, four bytes each, without
// padding, right after the page before it. Once a page is there whole, its width and
// height follow on the records descriptor as 32-bit big-endian numbers: a record is the
// reader's sign that the page's bytes may be read.
inline constexpr int recordSize = 8;

// The module's one entry: draws the PDF open at `fd` (taken over), pages `pageWidth`
// pixels across until `pixelBudget` pixels are spent, to `pagesFd` with a record of each
// on `recordsFd`; an exit code.
inline constexpr char entryName[] = "quillmere_pdf_draw_pages";
using Entry = int (*)(int fd, int pagesFd, int recordsFd, int pageWidth, long long pixelBudget);

} // namespace PdfModule
