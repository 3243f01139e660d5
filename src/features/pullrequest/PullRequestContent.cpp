/*
 * Lays out one pull request as a column: header, error card, checks, review actions and, while it
 * is open, merge controls. The widget works on the copy it was given and changes nothing itself;
 * clicks leave as signals for the owner to act on. Only the error and the picked merge method can
 * be changed afterwards, through setters. Builder methods record the widgets whose colours depend
 * on the appearance, and restyle() colours them once everything exists and again whenever the
 * appearance changes. The static helpers turn GitHub's words into texts, colours and symbols.
 */
#include "features/pullrequest/PullRequestContent.h"

#include "shared/components/ErrorCard.h"
#include "shared/components/SymbolView.h"
#include "features/pullrequest/MergeMethod.h"
#include "platform/Launcher.h"
#include "shared/theme/AppearanceFollower.h"
#include "shared/components/ElidedLabel.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/ButtonKind.h"
#include "shared/theme/Card.h"
#include "shared/theme/Chip.h"
#include "shared/theme/Fonts.h"
#include "shared/theme/Icons.h"
#include "shared/theme/TextColor.h"
#include "shared/theme/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The system's purple, which no colour of the theme stands for.
constexpr ThemeColor kPurple = ThemeColor::dynamic(0xAF52DE, 0xBF5AF2);

// Text sizes in pixels: the first for buttons in the cards and the picker, the second for the
// button inside a check's row.
constexpr qreal kSmallControl = 11;
constexpr qreal kMiniControl = 10;

// Titles, workflow names and the like come from outside; the plain format keeps tags in them from
// being rendered.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Tooltips would read text with tags as markup; branch names and addresses stay plain.
QString plainToolTip(const QString& text) { return u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s; }

QPushButton* button(const QString& text, qreal pixels, QWidget* parent)
{
    // Ampersands in a base branch's name are shown, not taken for mnemonics.
    auto* b = new QPushButton(QString(text).replace(u'&', u"&&"_s), parent);
    b->setFont(Fonts::ui(pixels));
    b->setAutoDefault(false);
    return b;
}

// The button comes without an icon, because the icon's colour depends on the appearance; restyle()
// supplies it. The accessible name takes the unescaped text, since it is not read as markup.
QToolButton* symbolButton(const QString& tooltip, qreal pixels, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setToolTip(plainToolTip(tooltip));
    b->setAccessibleName(tooltip);
    b->setFocusPolicy(Qt::TabFocus);
    const int side = int(Icons::boxForTextSize(pixels));
    b->setIconSize(QSize(side, side));
    return b;
}

// Takes a layout that has no widget yet. The callers create labels and buttons with a null parent,
// and setLayout() gives them `inside` as their parent, nested rows included. The margins and
// spacing set here replace whatever the caller chose for the outer layout.
QWidget* cardOf(QLayout* layout, qreal spacing, QWidget* parent)
{
    auto* inside = new QWidget;
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(int(spacing));
    inside->setLayout(layout);
    Card* c = card(inside, 10, Theme::surface);
    c->setParent(parent);
    return c;
}

} // namespace

PullRequestContent::PullRequestContent(const GitHub::PullRequest& pr, const QString& baseBranch, QWidget* parent)
    : QWidget(parent)
    , m_pr(pr)
    , m_base(baseBranch)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    column->addWidget(makeHeader());
    m_errorCard = new ErrorCard(this);
    column->addWidget(m_errorCard);
    column->addWidget(makeChecksCard());
    column->addWidget(makeReviewCard());
    // A merged or closed pull request gets no merge card, and so no picker; setMergeMethod() has
    // to allow for that.
    if (m_pr.state == u"OPEN"_s) {
        m_mergeCard = makeMergeCard();
        column->addWidget(m_mergeCard);
    }
    column->addStretch(1);
    // Must follow the builders, since it uses the refresh button and walks the labels and rows
    // they recorded.
    restyle();
    AppearanceFollower::follow(this, [this] { restyle(); });
}

QWidget* PullRequestContent::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    m_title = plainLabel(u"#"_s + QString::number(m_pr.number) + u' ' + m_pr.title, Fonts::ui(14, QFont::DemiBold),
                         header);
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(m_title);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The state chip is there for every pull request; the other two appear only when there is a
    // decision or a conflict to show.
    m_chips.append(new Chip(stateText(m_pr), std::nullopt, stateTint(m_pr), false, header));
    if (!m_pr.reviewDecision.isEmpty())
        m_chips.append(
            new Chip(reviewText(m_pr.reviewDecision), std::nullopt, reviewTint(m_pr.reviewDecision), false, header));
    if (m_pr.mergeable == u"CONFLICTING"_s)
        m_chips.append(new Chip(u"Conflicts"_s, "exclamationmark.triangle.fill"_sf, Theme::removed, false, header));
    for (Chip* chip : std::as_const(m_chips))
        chips->addWidget(chip);
    chips->addStretch(1);
    text->addLayout(chips);
    row->addLayout(text, 1);

    m_refresh = symbolButton(u"Refresh"_s, 13, header);
    connect(m_refresh, &QAbstractButton::clicked, this, &PullRequestContent::refreshRequested);
    row->addWidget(m_refresh, 0, Qt::AlignTop);
    // Without a usable address the button is left out rather than disabled, which is why restyle()
    // tests for it.
    if (const auto url = link(m_pr.url)) {
        m_open = symbolButton(u"Open on GitHub"_s, 13, header);
        connect(m_open, &QAbstractButton::clicked, this, [this, u = *url] { emit openRequested(u); });
        row->addWidget(m_open, 0, Qt::AlignTop);
    }
    return header;
}

QWidget* PullRequestContent::makeChecksCard()
{
    auto* layout = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(plainLabel(u"Checks"_s, Fonts::ui(12, QFont::DemiBold), nullptr));
    top->addStretch(1);
    // Collected before the rows are built, because the button in the card's top line depends on
    // it. The click handler keeps its own copy of the list, so it sends the checks as they were
    // shown.
    QList<GitHub::Check> failed;
    for (const GitHub::Check& c : std::as_const(m_pr.checks)) {
        if (c.outcome == u"failure"_s)
            failed.append(c);
    }
    if (!failed.isEmpty()) {
        m_fix = button(u"Fix with Agent"_s, kSmallControl, nullptr);
        setButtonKind(m_fix, ButtonKind::prominent);
        connect(m_fix, &QAbstractButton::clicked, this, [this, failed] { emit fixRequested(failed); });
        top->addWidget(m_fix);
    }
    layout->addLayout(top);
    if (m_pr.checks.isEmpty()) {
        m_noChecks = plainLabel(u"No checks on this pull request."_s, TextStyles::font(TextStyle::caption), nullptr);
        // Labels in this list get their colour from restyle(); one left out would keep the default
        // text colour.
        m_subtleLabels.append(m_noChecks);
        layout->addWidget(m_noChecks);
    }
    for (const GitHub::Check& c : std::as_const(m_pr.checks))
        layout->addWidget(makeCheckRow(c));
    return cardOf(layout, 6, this);
}

QWidget* PullRequestContent::makeCheckRow(const GitHub::Check& check)
{
    auto* rowWidget = new QWidget;
    rowWidget->setObjectName(u"check"_s);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);
    // Gathers the row's widgets for m_rows, through which restyle() later finds the link buttons.
    CheckRow parts;
    parts.check = check;
    parts.symbol = new SymbolView(symbol(check.outcome), color(check.outcome), 12, Icons::Weight::regular, rowWidget);
    // The symbols differ in shape; a fixed width lines up the names across rows.
    parts.symbol->setFixedWidth(14);
    // The symbol's colour and shape are the check's state; a reader hears it in words.
    parts.symbol->setAccessibleName(outcomeWords(check.outcome));
    row->addWidget(parts.symbol);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new ElidedLabel(check.name, Qt::ElideRight, rowWidget);
    name->setFont(Fonts::ui(12));
    names->addWidget(name);
    if (check.workflow) {
        QLabel* workflow = plainLabel(*check.workflow, Fonts::ui(10.5), rowWidget);
        m_subtleLabels.append(workflow);
        names->addWidget(workflow);
    }
    row->addLayout(names, 1);

    const std::optional<QString> runID = check.runID();
    // A re-run addresses a workflow run, so a failed check without a run id gets no button. The
    // handler copies the id because the optional ends with this method.
    if (check.outcome == u"failure"_s && runID) {
        parts.rerun = button(u"Re-run"_s, kMiniControl, rowWidget);
        connect(parts.rerun, &QAbstractButton::clicked, this, [this, id = *runID] { emit rerunRequested(id); });
        row->addWidget(parts.rerun);
    }
    // The address itself serves as tooltip and accessible name, so the link's target can be seen
    // before clicking.
    if (const auto url = check.url ? link(*check.url) : std::nullopt) {
        auto* open = symbolButton(url->toString(), TextStyles::pixels(TextStyle::caption), rowWidget);
        connect(open, &QAbstractButton::clicked, this, [this, u = *url] { emit openRequested(u); });
        parts.link = open;
        row->addWidget(open);
    }
    m_rows.append(parts);
    return rowWidget;
}

QWidget* PullRequestContent::makeReviewCard()
{
    auto* layout = new QVBoxLayout;
    layout->addWidget(plainLabel(u"Review"_s, Fonts::ui(12, QFont::DemiBold), nullptr));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_aiReview = button(u"AI Review"_s, kSmallControl, nullptr);
    m_aiReview->setToolTip(u"Ask the agent to review this branch's changes, in plan mode"_s);
    connect(m_aiReview, &QAbstractButton::clicked, this, &PullRequestContent::aiReviewRequested);
    // A count of 3 reads "Address Comments (3+)".
    m_address = button(u"Address Comments ("_s + QString::number(m_pr.commentCount) + u"+)"_s, kSmallControl, nullptr);
    m_address->setToolTip(u"Send review and inline comments to the agent"_s);
    connect(m_address, &QAbstractButton::clicked, this, &PullRequestContent::addressRequested);
    // The base name needs different treatment in each place: button() doubles its ampersands for
    // the label, while the tooltip escapes it as HTML. A base named "a&b" reads the same in both.
    m_update = button(u"Update from "_s + m_base, kSmallControl, nullptr);
    m_update->setToolTip(
        plainToolTip(u"Merge the latest "_s + m_base + u" into this branch; conflicts go to the agent"_s));
    connect(m_update, &QAbstractButton::clicked, this, &PullRequestContent::updateRequested);
    row->addWidget(m_aiReview);
    row->addWidget(m_address);
    row->addWidget(m_update);
    row->addStretch(1);
    layout->addLayout(row);
    return cardOf(layout, 8, this);
}

QWidget* PullRequestContent::makeMergeCard()
{
    auto* layout = new QVBoxLayout;
    layout->addWidget(plainLabel(u"Merge"_s, Fonts::ui(12, QFont::DemiBold), nullptr));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_picker = new QComboBox;
    m_picker->setFont(Fonts::ui(kSmallControl));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each item shows the label but carries the stored word as its data, which is what the signal
    // sends and what findData() looks up.
    for (const QString& method : MergeMethod::values())
        m_picker->addItem(MergeMethod::label(method), method);
    // Only a user's choice is stored: filling and syncing the picker never write the setting.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            emit mergeMethodChosen(m_picker->itemData(index).toString());
    });
    // Has to come after the items are added, or there would be nothing to find.
    setMergeMethod(MergeMethod::current());
    row->addWidget(m_picker);
    if (m_pr.isDraft) {
        m_ready = button(u"Ready for Review"_s, kSmallControl, nullptr);
        connect(m_ready, &QAbstractButton::clicked, this, &PullRequestContent::readyRequested);
        row->addWidget(m_ready);
    }
    row->addStretch(1);
    m_merge = button(u"Merge Pull Request"_s, kSmallControl, nullptr);
    setButtonKind(m_merge, ButtonKind::prominent);
    // Only a known conflict or a draft disables merging. Any other mergeable value, including one
    // not settled yet, leaves the button enabled.
    m_merge->setEnabled(m_pr.mergeable != u"CONFLICTING"_s && !m_pr.isDraft);
    connect(m_merge, &QAbstractButton::clicked, this, &PullRequestContent::mergeRequested);
    row->addWidget(m_merge);
    layout->addLayout(row);
    return cardOf(layout, 8, this);
}

QLabel* PullRequestContent::errorLabel() const { return m_errorCard->textLabel(); }
QLabel* PullRequestContent::errorHeading() const { return m_errorCard->headingLabel(); }

// Only a missing optional clears the card; an empty string still counts as an error and is passed
// on.
void PullRequestContent::setError(const std::optional<QString>& error, const QString& heading)
{
    if (error)
        m_errorCard->setError(heading, *error);
    else
        m_errorCard->clear();
}

// A word that is not among the items gives index -1, which leaves the picker with nothing selected
// instead of showing a wrong method.
void PullRequestContent::setMergeMethod(const QString& method)
{
    if (m_picker)
        m_picker->setCurrentIndex(m_picker->findData(method));
}

// Lowers the whole text, then raises the first character after the start or after white space, so
// "OPEN" becomes "Open". Only white space begins a new word; underscores and hyphens do not.
QString PullRequestContent::capitalized(const QString& text)
{
    QString out = text.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

// The draft flag is asked first, so the state word is shown only for pull requests that are not
// drafts.
QString PullRequestContent::stateText(const GitHub::PullRequest& pr)
{
    return pr.isDraft ? u"Draft"_s : capitalized(pr.state);
}

// Merged and closed are settled before the draft flag is looked at; the last line therefore
// divides the remaining states into drafts and ready ones.
ThemeColor PullRequestContent::stateTint(const GitHub::PullRequest& pr)
{
    if (pr.state == u"MERGED"_s)
        return kPurple;
    if (pr.state == u"CLOSED"_s)
        return Theme::removed;
    return pr.isDraft ? Theme::subtle : Theme::added;
}

// Underscores become spaces first, because capitalized() finds words by white space:
// "CHANGES_REQUESTED" turns into "CHANGES REQUESTED" and then "Changes Requested".
QString PullRequestContent::reviewText(const QString& decision)
{
    return capitalized(QString(decision).replace(u'_', u' '));
}

// Every decision short of approval gets the warning colour. An empty one does not come from
// makeHeader(), which leaves the chip out.
ThemeColor PullRequestContent::reviewTint(const QString& decision)
{
    return decision == u"APPROVED"_s ? Theme::added : Theme::warning;
}

// Skipped, neutral and unknown outcomes share the subtle colour. This method, outcomeWords() and
// symbol() test the same outcome words, so a new outcome has to be added to all three.
ThemeColor PullRequestContent::color(const QString& outcome)
{
    if (outcome == u"success"_s)
        return Theme::added;
    if (outcome == u"failure"_s)
        return Theme::removed;
    if (outcome == u"pending"_s)
        return Theme::warning;
    return Theme::subtle;
}

// Tells skipped from neutral, which colour and symbol do not. An unknown outcome is read out as
// neutral.
QString PullRequestContent::outcomeWords(const QString& outcome)
{
    if (outcome == u"success"_s)
        return u"Passed"_s;
    if (outcome == u"failure"_s)
        return u"Failed"_s;
    if (outcome == u"pending"_s)
        return u"Pending"_s;
    if (outcome == u"skipped"_s)
        return u"Skipped"_s;
    return u"Neutral"_s;
}

QString PullRequestContent::symbol(const QString& outcome)
{
    if (outcome == u"success"_s)
        return "checkmark.circle.fill"_sf;
    if (outcome == u"failure"_s)
        return "xmark.circle.fill"_sf;
    if (outcome == u"pending"_s)
        return "clock.fill"_sf;
    return "minus.circle"_sf;
}

// Strict parsing rejects a malformed address instead of repairing it, and the launcher must also
// accept it as openable. Callers add a button only when there is a result, so openRequested
// carries only addresses that passed these tests.
std::optional<QUrl> PullRequestContent::link(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || !Launcher::isOpenableUrl(url))
        return std::nullopt;
    return url;
}

void PullRequestContent::restyle()
{
    // Icons are made with a fixed colour, so each run resolves the colour anew and replaces them.
    const QColor subtle = Theme::subtle.resolve(this);
    for (QLabel* label : std::as_const(m_subtleLabels))
        TextColor::set(label, Theme::subtle);
    m_refresh->setIcon(Icons::icon("arrow.clockwise"_sf, subtle));
    if (m_open)
        m_open->setIcon(Icons::icon("arrow.up.right.square"_sf, subtle));
    for (const CheckRow& row : std::as_const(m_rows)) {
        // Rows whose check had no usable address have no link button.
        if (row.link)
            row.link->setIcon(Icons::icon("arrow.up.right"_sf, subtle));
    }
}
