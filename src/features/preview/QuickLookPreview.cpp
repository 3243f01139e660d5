/*
 * Builds a single child widget for a file that has already been read, chosen once in the
 * constructor by the reading's rendering. A picture goes to a widget that paints itself, Latin-1
 * text to a read-only editor, and whatever is left to a card of labels with an Open button. Only
 * the card path sets the open button and the details text. Nothing here reads the file's contents
 * again, so a changed file needs a new widget.
 */
#include "features/preview/QuickLookPreview.h"

#include "platform/Launcher.h"
#include "shared/components/FileIcon.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A picture drawn fitted into the widget, centred, never larger than itself.
class FittedImage : public QWidget {
public:
    FittedImage(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(14, 14, -14, -14);
        QSize size = m_image.size();
        // Only a picture that exceeds the area is scaled. In a 428 by 328 widget the margins leave
        // 400 by 300: an 800 by 400 picture becomes 400 by 200, while a 100 by 50 one keeps its
        // size. Scaling is worked out on every paint, so it follows resizing.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(), size);
        target.moveCenter(area.center());
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

QuickLookPreview::QuickLookPreview(QString path, FileReading reading, QWidget* parent)
    : QWidget(parent)
    , m_path(std::move(path))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    switch (reading.rendering) {
    case FileReading::Rendering::image:
        layout->addWidget(makeImage(reading.image));
        break;
    case FileReading::Rendering::latin1Text:
        layout->addWidget(makeText(reading.text));
        break;
    // Every other rendering ends in the card, so a newly added one shows up here until it gets a
    // case of its own.
    default:
        layout->addWidget(makeCard(reading));
        break;
    }
}

QWidget* QuickLookPreview::makeImage(const QImage& image)
{
    auto* view = new FittedImage(image, this);
    view->setObjectName(u"image"_s);
    return view;
}

QPlainTextEdit* QuickLookPreview::makeTextView(QWidget* parent)
{
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFrameShape(QFrame::NoFrame);
    // The text can't be edited, so no undo history is kept for it.
    view->setUndoRedoEnabled(false);
    view->setFont(Fonts::mono(12));
    view->document()->setDocumentMargin(14);
    return view;
}

QWidget* QuickLookPreview::makeText(const QString& text)
{
    QPlainTextEdit* view = makeTextView(this);
    view->setPlainText(text);
    return view;
}

QWidget* QuickLookPreview::makeCard(const FileReading& reading)
{
    auto* card = new QWidget(this);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(8);
    column->addStretch(1);
    const QFileInfo info(m_path);

    auto* symbol = new QLabel(card);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* name = new QLabel(info.fileName(), card);
    // File names may contain characters that look like tags; plain text shows them as they are.
    name->setTextFormat(Qt::PlainText);
    name->setFont(Fonts::ui(14, QFont::DemiBold));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);

    // Matching by extension goes by the name alone, so a type is found even when the file is
    // missing.
    const QString type = QMimeDatabase().mimeTypeForFile(m_path, QMimeDatabase::MatchExtension).comment();
    // A negative size means the file was not found, and it also disables the Open button below. An
    // empty file has size 0, which is still a size, so it can be opened.
    const QString size = reading.size < 0 ? u"Not found"_s : QLocale::system().formattedDataSize(reading.size);
    m_details = size + u" · "_s + type;
    auto* details = new QLabel(m_details, card);
    details->setTextFormat(Qt::PlainText);
    details->setFont(Fonts::ui(12));
    details->setAlignment(Qt::AlignCenter);
    details->setWordWrap(true);
    column->addWidget(details);

    m_open = new QPushButton(u"Open"_s, card);
    m_open->setFont(Fonts::ui(12));
    m_open->setAutoDefault(false);
    m_open->setEnabled(reading.size >= 0);
    connect(m_open, &QPushButton::clicked, this, [this] { Launcher::shared().openFile(m_path); });
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The pixmap is drawn in a resolved colour and has to be made again when the appearance
    // changes. Both labels are children of the card, the object the follower is given, so the
    // captured pointers belong with it.
    const auto restyle = [this, symbol, details] {
        symbol->setPixmap(Icons::pixmap(FileIcon::symbol(m_path), Theme::subtle.resolve(this), 40, Icons::Weight::light));
        TextColor::set(details, Theme::subtle);
    };
    restyle();
    AppearanceFollower::follow(card, restyle);
    return card;
}
