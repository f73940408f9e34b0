#pragma once

#include "card_page.h"
#include "ui/choice_item.h"

#include <QList>
#include <QString>
#include <QVariant>

class GlassButton;
class GlassCombo;
class QButtonGroup;

// The video value saved for the row of id `checked` (its position in `video`, −1 when no row is
// checked): that option's data, or the empty value (the demonstration pattern) for an id
// outside the list.
QVariant source_video_value(const QList<ChoiceItem> &video, int checked);

// The onboarding's second page: the capture card as a list of option rows, the card's audio
// input as a drop-down list, and the button that saves both. The first video row and the first
// audio item are chosen from the start, so saving untouched picks them.
// Owned by the overlay's page stack; `frame` as for _CardPage. GUI thread only.
class SourcePage : public _CardPage
{
    Q_OBJECT

public:
    static constexpr int GAP_BEFORE_VIDEO = 10;
    static constexpr int GAP_BEFORE_AUDIO = 6;
    static constexpr int GAP_BEFORE_SAVE = 12;
    static constexpr int AUDIO_H = 38;
    static constexpr int SAVE_H = 46;
    static inline const QString TITLE = QStringLiteral("Choisissez votre source");
    static inline const QString SUB
        = QStringLiteral("Sélectionnez la carte de capture reliée à votre console. Votre choix "
                         "est enregistré : cet écran ne reviendra plus.");
    static inline const QString VIDEO_CAPTION = QStringLiteral("Carte de capture");
    static inline const QString AUDIO_CAPTION = QStringLiteral("Son (entrée de la carte)");
    static inline const QString SAVE = QStringLiteral("Enregistrer et continuer");

    SourcePage(QList<ChoiceItem> video_options, const QList<ChoiceItem> &audio_options,
               BackdropProvider backdrop, VideoView *frame, QWidget *parent = nullptr);

    // The audio list anew, once the sound library has read its devices (which may come after
    // the page was built): the item chosen stays chosen if the new list has it by name, else
    // the first item is.
    void set_audio_options(const QList<ChoiceItem> &options);

signals:
    // The data of the chosen video and audio items; either may be the empty value.
    void validated(const QVariant &video, const QVariant &audio);

private:
    friend class TestOnboarding;

    void _validate();

    QList<ChoiceItem> _video;
    QButtonGroup *_group;
    GlassCombo *_audio;
    GlassButton *_save;
};
