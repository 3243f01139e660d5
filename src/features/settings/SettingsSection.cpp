/*
 * Builds one group of a settings pane as a vertical stack of header, rounded panel and footer. The
 * panel is made on the first addRow() call, and panel, bare widgets and footer stand in the order
 * in which they were added, so a footer set before the first row would end up above the panel. The
 * static helpers build row widgets without a parent, which addRow() then places in the panel's
 * layout.
 */
#include "features/settings/SettingsSection.h"

#include "shared/components/TextStyles.h"
#include "shared/theme/Card.h"
#include "shared/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kPanelRadius = 8;
constexpr int kRowMinHeight = 30;

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Inset at the leading edge like the rows' text, so the panel's outline stays whole.
        p.fillRect(rect().adjusted(12, 0, 0, 0), Theme::border.resolve(this));
    }
};

QLabel* secondaryText(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Angle brackets in the text, as in a path pattern, are shown as typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyles::font(style));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setFont(TextStyles::font(TextStyle::subheadline, QFont::DemiBold));
        m_header->setObjectName(u"sectionHeader"_s);
        m_header->setContentsMargins(4, 0, 0, 0);
        m_layout->addWidget(m_header);
    }
}

QWidget* SettingsSection::panel()
{
    if (m_panel)
        return m_panel;
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
    m_panel = card(rows, kPanelRadius, Theme::surface);
    m_layout->addWidget(m_panel);
    return m_panel;
}

void SettingsSection::addRow(QWidget* row)
{
    // panel() has to run first, since it creates m_rows. A hairline goes in before each row but
    // the first, so three rows give five widgets in the layout and no line at the top or bottom
    // edge.
    panel();
    if (m_rows->count() > 0)
        m_rows->addWidget(new Hairline(m_rows->parentWidget()));
    row->setMinimumHeight(kRowMinHeight);
    m_rows->addWidget(row);
}

void SettingsSection::addBare(QWidget* widget) { m_layout->addWidget(widget); }

QLabel* SettingsSection::setFooter(const QString& text)
{
    // Later calls replace the text of the same label, so a caller may keep the returned pointer
    // while the section lives.
    if (!m_footer) {
        m_footer = secondaryText(text, TextStyle::footnote, this);
        m_footer->setObjectName(u"sectionFooter"_s);
        m_footer->setContentsMargins(4, 0, 4, 0);
        m_layout->addWidget(m_footer);
    }
    m_footer->setText(text);
    return m_footer;
}

QWidget* SettingsSection::labelledRow(const QString& label, QWidget* control)
{
    auto* text = new QLabel(label);
    text->setTextFormat(Qt::PlainText);
    text->setFont(TextStyles::font(TextStyle::body));
    text->setBuddy(control);
    return row({text, nullptr, control});
}

QWidget* SettingsSection::row(std::initializer_list<QWidget*> items)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(8);
    // A null entry takes up the free width: labelledRow() passes label, null, control, which
    // pushes the control to the trailing edge.
    for (QWidget* item : items) {
        if (item)
            layout->addWidget(item, 0, Qt::AlignVCenter);
        else
            layout->addStretch(1);
    }
    return row;
}
