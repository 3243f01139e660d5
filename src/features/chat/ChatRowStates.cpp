/*
 * Keeps both maps sparse: storing a value equal to the starting state removes its entry, and
 * reading an absent id returns a default value, so readers cannot tell the two apart.
 */
#include "features/chat/ChatRowStates.h"

void ChatRowStates::setDisclosure(const QUuid& itemId, const ToolCardModel::Disclosure& disclosure)
{
    // The initial state needs no entry: most cards are never touched.
    if (!disclosure.expanded && !disclosure.collapsedByUser)
        m_disclosures.remove(itemId);
    else
        m_disclosures.insert(itemId, disclosure);
}

void ChatRowStates::setBlockChoices(const QUuid& itemId, const MarkdownView::BlockChoices& choices)
{
    if (choices.showsSource.isEmpty() && choices.showsPreview.isEmpty())
        m_choices.remove(itemId);
    else
        m_choices.insert(itemId, choices);
}

// An id that was never stored is fine, since removing an absent key does nothing.
void ChatRowStates::forget(const QUuid& itemId)
{
    m_disclosures.remove(itemId);
    m_choices.remove(itemId);
}

void ChatRowStates::clear()
{
    m_disclosures.clear();
    m_choices.clear();
}
