#pragma once

#include <QString>
#include <QVariant>

// One entry of a drop-down list or segmented control: the text shown and the value it stands
// for. An empty (invalid) data is meaningful: for video it is the demonstration pattern, for
// audio the system's default device.
struct ChoiceItem
{
    QString label;
    QVariant data;
};
