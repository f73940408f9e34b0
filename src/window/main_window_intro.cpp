// The first-run hand-off: the onboarding after the logo intro, its choice made the panel's.
#include "main_window.h"

#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "sound_choices.h"

#include "ui/glass_combo.h"

#include <QComboBox>
#include <QSettings>

void _select_data(QComboBox *combo, const QVariant &data)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i) == data) {
            combo->setCurrentIndex(i);
            return;
        }
}

void MainWindow::_on_splash_leaving()
{
    if (onboarded)
        return;
    // The pages and their cards are drawn over the blurred video. They come under the intro's
    // fading black, which leaves its logo to the welcome page, so that the sharp video never
    // shows between the two.
    _needs_blur = true;
    onboard->start_under(splash);
}

void MainWindow::_on_splash_done()
{
    // Already under way since the intro began to leave, but for an intro that never did.
    if (onboarded || !onboard->isHidden())
        return;
    _needs_blur = true;
    onboard->start();
}

void MainWindow::_offer_sound_to_onboarding()
{
    if (onboarded)
        return;
    QList<ChoiceItem> options {{DEFAULT_SOUND_LABEL, QVariant()}};
    for (const Device &d : _audio_inputs)
        options.append({QString::fromStdString(d.name), d.index});
    onboard->set_audio_options(options);
}

void MainWindow::_on_onboarding_done(const QVariant &video, const QVariant &audio)
{
    // Through the lists, so that a real change reconfigures as any choice in the panel does.
    _select_data(cb_device, video);
    _select_data(cb_in, audio);
    onboarded = true;
    settings->setValue(QStringLiteral("onboarded"), true);
    _save_settings();
    // The shortcut page promises that the screen will not come back; only a written file keeps
    // that promise.
    onboard->set_saved(!_save_failed);
}

void MainWindow::_on_tutorial_done()
{
    _needs_blur = false;
}
