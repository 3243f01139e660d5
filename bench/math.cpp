// Typesets the math corpus and prints, per formula, the median and the worst time of
// typesetting it into an image (the first call included), and the time the math font
// takes to load on first use. Then the largest formula the typesetter draws at the
// screen's pixel ratio, asked of the formula cache five times (goal: only the first call
// typesets); QT_SCALE_FACTOR=2 gives a screen of twice the density.
#include "shared/math/MathFont.h"
#include "shared/math/MathRenderer.h"
#include "shared/math/TexTypesetter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Returns the formulas of the [inside] section. A file that cannot be opened and a section without
// formulas both give an empty list, which main reports as a missing corpus.
QStringList corpus()
{
    QFile file(QString::fromUtf8(QUILLMERE_CORPUS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList inside;
    bool reading = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Any line that opens with a bracket counts as a section header, so a formula cannot begin
        // with one. A header other than exactly [inside] ends the reading.
        if (line.startsWith(u'['))
            reading = line == u"[inside]"_s;
        else if (reading && !line.trimmed().isEmpty() && !line.startsWith(u'#'))
            inside << line;
    }
    return inside;
}

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList formulas = corpus();
    if (formulas.isEmpty()) {
        std::fprintf(stderr, "no corpus at %s\n", QUILLMERE_CORPUS);
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QString reason;
    // Asked for before any typesetting, so that the load is timed by itself and is not charged to
    // the first formula.
    if (!MathFont::instance(&reason)) {
        std::fprintf(stderr, "math font: %s\n", qPrintable(reason));
        return 1;
    }
    const double fontLoad = milliseconds(timer);

    // An odd count has a true middle: after sorting, times[10] has ten values on either side.
    const int runs = 21;
    TexTypesetter typesetter;
    std::vector<double> medians;
    std::vector<double> worsts;
    std::printf("%9s %9s %9s  formula (display style, 17 pt)\n", "first", "median", "worst");
    for (const QString& latex : formulas) {
        std::vector<double> times;
        for (int k = 0; k < runs; ++k) {
            timer.restart();
            const auto result = typesetter.typeset(latex, 17, Qt::black, MathTypesetter::Style::display);
            times.push_back(milliseconds(timer));
            // Tested after the time is taken. One refused formula ends the whole run, since its
            // short time would distort the medians.
            if (std::holds_alternative<MathTypesetter::Error>(result)) {
                std::fprintf(stderr, "refused: %s\n", qPrintable(latex));
                return 1;
            }
        }
        // Must be read before the sort, which loses the order of the calls.
        const double first = times.front();
        std::sort(times.begin(), times.end());
        medians.push_back(times[times.size() / 2]);
        worsts.push_back(times.back());
        std::printf("%9.3f %9.3f %9.3f  %s\n", first, medians.back(), worsts.back(), qPrintable(latex));
    }

    // Inline formulas: text style at the paragraph size.
    std::vector<double> inlineTimes;
    // One call per formula, after the display runs, so whatever those calls warmed up is already
    // in place.
    for (const QString& latex : formulas) {
        timer.restart();
        typesetter.typeset(latex, 13.65, Qt::black, MathTypesetter::Style::text);
        inlineTimes.push_back(milliseconds(timer));
    }

    std::vector<double> sortedMedians = medians;
    std::sort(sortedMedians.begin(), sortedMedians.end());
    // Sorted, the list gives the median at its middle and the worst time at its end. With an even
    // count the upper of the two middle values is taken: index 20 of 40.
    std::sort(inlineTimes.begin(), inlineTimes.end());
    std::printf("\nformulas: %lld\n", static_cast<long long>(formulas.size()));
    std::printf("font load (once, on the first formula): %.2f ms\n", fontLoad);
    std::printf("display, median over formulas of each one's median: %.3f ms\n", sortedMedians[sortedMedians.size() / 2]);
    std::printf("display, worst single call (first calls included): %.3f ms\n",
                *std::max_element(worsts.begin(), worsts.end()));
    std::printf("inline, median: %.3f ms, worst: %.3f ms\n", inlineTimes[inlineTimes.size() / 2], inlineTimes.back());

    QString square = u"\\begin{pmatrix}"_s;
    // Each row is 19 cells followed by a separator and a last cell followed by the TeX row break,
    // 20 cells in all and 400 in the matrix.
    for (int row = 0; row < 20; ++row)
        square += u"x&"_s.repeated(19) + u"x\\\\"_s;
    square += u"\\end{pmatrix}"_s;
    const auto draws = [&](qreal size) {
        return std::holds_alternative<QImage>(typesetter.typeset(square, size, Qt::black, MathTypesetter::Style::display));
    };
    // Bisection between a size taken to draw and one taken to be refused; neither start is tested.
    // It relies on every size above a refused one being refused too.
    qreal drawn = 17;
    qreal refused = 4000;
    // Stops once the gap is at most 1% of the size that draws. The first middle is 2008.5; if that
    // is refused, the next is 1012.75.
    while (refused - drawn > drawn / 100) {
        const qreal middle = (drawn + refused) / 2;
        (draws(middle) ? drawn : refused) = middle;
    }
    // Prints the lower bound, the largest size tried that gave an image, so the calls below ask
    // for something that can be drawn.
    std::printf("largest 20 x 20 matrix at pixel ratio %.1f: %.1f pt;", TexTypesetter::devicePixelRatio(), drawn);
    for (int k = 0; k < 5; ++k) {
        timer.restart();
        // Goes through the renderer, where the search above called the typesetter directly. An
        // empty result does not stop the run; its size is printed as 0.0 MB.
        const std::optional<QImage> image = MathRenderer::image(square, drawn, true, false);
        if (k == 0)
            std::printf(" image %.1f MB; calls:", image ? double(image->sizeInBytes()) / 1e6 : 0.0);
        std::printf(" %.1f ms", milliseconds(timer));
    }
    std::printf("\n");
    return 0;
}
