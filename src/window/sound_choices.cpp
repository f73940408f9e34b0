#include "sound_choices.h"

#include <QComboBox>

CardChoices sound_after_reading(const DeviceList &found, const CardEntry &chosen)
{
    CardChoices out;
    out.entries.push_back({});
    for (const Device &d : found)
        out.entries.push_back({d.index, d.name, false});
    // Index -1 names no device, so that a start on an absent one fails until it is back.
    if (chosen.index && !chosen.name.empty())
        select_chosen(out, chosen, -1);
    return out;
}

QString sound_label(const CardEntry &e)
{
    if (!e.index)
        return DEFAULT_SOUND_LABEL;
    const QString name = QString::fromStdString(e.name);
    return e.absent ? name + ABSENT_SUFFIX : name;
}

std::optional<int> output_to_open(std::optional<int> chosen)
{
    if (chosen && *chosen < 0)
        return std::nullopt;
    return chosen;
}

void show_sound_choices(QComboBox &list, const CardChoices &choices)
{
    show_choices(list, choices, sound_label);
}
