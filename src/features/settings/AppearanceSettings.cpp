/*
 * Offers the appearance modes as radio buttons with a footnote about the current one. A click goes
 * through choose(), which stores the mode and then applies it; a change of the stored value from
 * anywhere comes back through showStored(), which only updates the button and the note. The two
 * paths stay apart because only a click can write.
 */
#include "features/settings/AppearanceSettings.h"

#include "features/settings/SettingsSection.h"
#include "platform/UserDefaults.h"
#include "shared/components/TextStyles.h"
#include "shared/theme/AppearanceMode.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {
const QString kKey = u"appearance"_s;
}

QString AppearanceSettings::note(AppearanceMode mode)
{
    if (mode == AppearanceMode::light)
        return u"Light uses Quillmere's light-grey theme."_s;
    if (mode == AppearanceMode::system)
        return u"Match System follows the desktop's light or dark setting as it changes."_s;
    return u"Dark uses Quillmere's deep-blue theme."_s;
}

AppearanceSettings::AppearanceSettings(QWidget* parent)
    : SettingsForm(parent)
    , m_modes(new QButtonGroup(this))
{
    auto* section = new SettingsSection(u"Appearance"_s);
    // A button's id is its mode's index in allCases(); choose() and showStored() rely on the same
    // order to get from one to the other.
    const QList<AppearanceMode> modes = AppearanceMode::allCases();
    for (int i = 0; i < modes.size(); ++i) {
        auto* choice = new QRadioButton(modes[i].label());
        choice->setObjectName(modes[i].rawValue());
        m_modes->addButton(choice, i);
        section->addRow(SettingsSection::row({choice, nullptr}));
    }
    m_note = section->setFooter(note(AppearanceMode::current()));
    m_note->setFont(TextStyles::font(TextStyle::caption));
    add(section);

    // Has to come after the footer is made, since it writes to m_note.
    showStored();
    // idClicked is the user's choice only, so showing the stored mode applies nothing.
    connect(m_modes, &QButtonGroup::idClicked, this, &AppearanceSettings::choose);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == kKey)
            showStored();
    });
}

void AppearanceSettings::showStored()
{
    const int index = int(AppearanceMode::allCases().indexOf(AppearanceMode::current()));
    // An unlisted mode gives index -1, for which the group has no button; the selection then stays
    // as it is.
    if (QAbstractButton* button = m_modes->button(index))
        button->setChecked(true);
    m_note->setText(note(AppearanceMode::current()));
}

void AppearanceSettings::choose(int index)
{
    const QList<AppearanceMode> modes = AppearanceMode::allCases();
    // Pressing the radio button that is already checked still emits idClicked, so the current mode
    // is filtered out here.
    if (index < 0 || index >= modes.size() || modes[index] == AppearanceMode::current())
        return;
    UserDefaults::standard().setValue(kKey, modes[index].rawValue());
    modes[index].apply();
}
