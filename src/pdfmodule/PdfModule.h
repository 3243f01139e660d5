#pragma once

// What the PDF helper and the module that draws for it agree on.
namespace PdfModule {

// Each page: its width and height as 32-bit big-endian numbers, then its rows of RGB32
// pixels, four bytes each, without padding.
inline constexpr int frameHeader = 8;

// The module's one entry: draws the PDF open at `fd` (taken over) to standard output,
// pages `pageWidth` pixels across until `pixelBudget` pixels are spent; an exit code.
inline constexpr char entryName[] = "quillmere_pdf_draw_pages";
using Entry = int (*)(int fd, int pageWidth, long long pixelBudget);

} // namespace PdfModule
