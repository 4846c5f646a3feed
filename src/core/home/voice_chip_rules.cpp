/*
 * Reads the people of a channel, cuts the list to what the popup has room for and places the popup
 * beside the chip.
 */
#include "core/home/voice_chip_rules.h"

namespace home::voice_chip {

QList<Person> peopleOf(const QList<Json> &people)
{
    QList<Person> out;
    out.reserve(people.size());
    for (const Json &p : people) {
        const auto textOf = [&p](const char *key) {
            const Json *value = json::member(p, key);
            return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
        };
        out.append(Person{textOf("username"), textOf("avatar_url"), textOf("user_id")});
    }
    return out;
}

ChannelLines linesFor(const QList<Person> &people)
{
    // Four people are all listed; five give three names and a count of 2, so the more line never
    // stands for one person.
    if (people.size() <= kMaxListed)
        return ChannelLines{people, 0};
    return ChannelLines{people.mid(0, kListedBeforeMore), int(people.size() - kListedBeforeMore)};
}

QPoint popupPosition(const QRect &chip, const QSize &popup, bool rightToLeft)
{
    const int top = chip.top() + (chip.height() - popup.height()) / 2;
    if (rightToLeft)
        return {chip.left() - kPopupGap - popup.width(), top};
    // QRect::right() is the last pixel inside: a chip at 10, 40 wide, ends at 49, so the popup
    // starts at 58.
    return {chip.right() + 1 + kPopupGap, top};
}

} // namespace home::voice_chip
