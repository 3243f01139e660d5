#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

// PDF pages drawn by a helper process of our own (this executable started with
// `helperArgument`), never in the application: a malformed file can make the PDF library
// loop for good inside a load, and there a hang only costs the helper, which is killed
// at the time limit. The helper writes each page as raw pixels to its output; pages past
// the pixel budget are left out.
namespace PdfPages {

inline constexpr char helperArgument[] = "--render-pdf-pages";
// From the start of the helper to its last page.
constexpr int timeLimitMs = 10000;
// Device pixels across; the view scales the pages down to its width.
constexpr int pageWidth = 1200;
// About 25 letter pages at that width, 160 MB of pixels.
constexpr qint64 pixelBudget = 40'000'000;

// The program started as the helper: this executable, unless a test names the
// application's.
void setHelperProgram(const QString& program);

// The pages of the PDF at `path`, in order; empty when it cannot be read or drawn, or no
// page was done within the time limit. Pages done before the limit are kept.
QCoro::Task<QList<QImage>> render(QString path, int limitMs = timeLimitMs);

// The helper's side, run instead of the application when argv[1] is `helperArgument`
// and argv[2] the file: an exit code.
int runHelper(int argc, char* argv[]);

} // namespace PdfPages
