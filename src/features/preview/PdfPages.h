#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QProcess;
template <typename T>
class QFutureWatcher;

// PDF pages drawn by a helper process of our own (this executable started with
// `helperArgument`), never in the application: a malformed file can make the PDF library
// loop for good inside a load, and there a hang only costs the helper, which is killed
// at the time limit. The helper writes the pages' pixels into a memory file the
// application made and sends only a short record for each page through a pipe: the GUI
// thread never carries pixels, and each page is read into its image on a worker thread.
namespace PdfPages {

inline constexpr char helperArgument[] = "--render-pdf-pages";
// From the start of the helper to its last page.
constexpr int timeLimitMs = 10000;
// Device pixels across; the view scales the pages down to its width.
constexpr int pageWidth = 1200;
// Pages are drawn for a screen of twice the density.
constexpr qreal pixelRatio = 2;
// About 25 letter pages at that width, 160 MB of pixels.
constexpr qint64 pixelBudget = 40'000'000;
// The helper's whole address space: past it the library's allocations fail and the
// helper ends with the pages done so far, instead of taking the machine's memory.
constexpr qint64 addressSpaceLimit = qint64(512) << 20;

// The program started as the helper: this executable, unless a test names the
// application's.
void setHelperProgram(const QString& program);

// The memory file a helper writes its pages into.
struct PagesFile;

// One PDF drawn by a helper. One helper runs at a time: a drawing made while another's
// helper runs waits for it to end, in the order made. Destroying a drawing ends its
// helper at once (or takes it out of the queue) and drops what was not shown.
class Drawing : public QObject {
    Q_OBJECT
public:
    explicit Drawing(QString path, int limitMs = timeLimitMs, QObject* parent = nullptr);
    ~Drawing() override;

    bool isDone() const { return m_done; }

signals:
    // Each page in order, as soon as it is drawn, at `pixelRatio`.
    void pageDrawn(const QImage& page);
    // No more pages will come: the helper has ended, or the file could not be drawn.
    void done();

private:
    struct Frame {
        qint64 offset;
        int width;
        int height;
    };
    // Starts the first waiting drawing when no helper runs.
    static void nextTurn();
    // The helper from its start to its end, which frees the turn; outlives the drawing.
    static QCoro::Task<> watch(QProcess* process, QPointer<Drawing> drawing, int limitMs, QString path);
    void start();
    void takeRecords();
    void refuse();
    void decodeNext();
    void helperEnded();

    QString m_path;
    int m_limitMs;
    QPointer<QProcess> m_process;
    std::shared_ptr<const PagesFile> m_pages;
    QByteArray m_records;
    QList<Frame> m_recorded;
    qint64 m_offset = 0;
    qint64 m_spent = 0;
    QFutureWatcher<QImage>* m_decoding = nullptr;
    bool m_refused = false;
    bool m_helperEnded = false;
    bool m_done = false;
};

// The helper's side, run instead of the application when argv[1] is `helperArgument`,
// argv[2] the file and argv[3] the descriptor of the pages file: an exit code.
int runHelper(int argc, char* argv[]);

} // namespace PdfPages
