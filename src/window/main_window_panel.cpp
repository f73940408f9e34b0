// The settings panel: its content, its place and its slide.
#include "main_window.h"

#include "audio/audio_pipe.h"
#include "capture/video_device_watcher.h"
#include "card_choices.h"
#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "legal/legal_overlay.h"
#include "panel_layout.h"
#include "status_label.h"
#include "ui/action_row.h"
#include "ui/french_text.h"
#include "ui/glass_close_button.h"
#include "ui/glass_combo.h"
#include "ui/glass_group.h"
#include "ui/glass_info_button.h"
#include "ui/glass_paint.h"
#include "ui/glass_panel.h"
#include "ui/glass_segment.h"
#include "ui/glass_slider.h"
#include "ui/glass_surface.h"
#include "ui/glass_switch.h"
#include "ui/label_cache.h"
#include "ui/level_meter.h"
#include "ui/rows.h"
#include "ui/smooth_scroll_area.h"
#include "ui/toast.h"
#include "video/video_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QColor LOGO_TINT {255, 255, 255, 235};
constexpr int LOGO_SIZE = 22;
constexpr int METER_GAP = 2; // above and below the level meter, inside the volume row

// A label whose sheet gives it padding also takes an indent of half an "x", which would set it
// some 3 px further in than the padding says; the sheet's padding puts the headings and the
// warning on the rows' label edge (ROW_TEXT_LEFT from the groups' edge).
QLabel *_padded_label(const QString &text, const QString &name)
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    l->setIndent(0);
    return l;
}

QLabel *_heading(const QString &text)
{
    return _padded_label(text, QStringLiteral("heading"));
}

QLabel *named_label(const QString &text, const QString &name)
{
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

} // namespace

QLabel *MainWindow::_stat_tile(QHBoxLayout *layout, const QString &caption)
{
    auto *tile = new QWidget;
    auto *box = new QVBoxLayout(tile);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *value = named_label(QStringLiteral("–"), QStringLiteral("statValue"));
    value->setAlignment(Qt::AlignCenter);
    auto *cap = named_label(caption, QStringLiteral("statCaption"));
    cap->setAlignment(Qt::AlignCenter);
    box->addWidget(value);
    box->addWidget(cap);
    layout->addWidget(tile, 1);
    return value;
}

void MainWindow::_build_panel()
{
    glass->setStyleSheet(PANEL_QSS);
    auto *root = new QVBoxLayout(glass);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: the logo and the close button stay put while the middle scrolls.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 14, 6);
    auto *logo = new QLabel;
    logo->setPixmap(logo_pixmap(LOGO_SIZE, LOGO_TINT, devicePixelRatioF()));
    header->addWidget(logo, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto *close = new GlassCloseButton;
    header->addWidget(close);
    root->addLayout(header);

    scroll = new SmoothScrollArea;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(8);

    // Status: the dot stays level with the first line of a long, wrapped status.
    auto *status = new GlassGroup;
    auto *status_row = new QHBoxLayout;
    status_row->setContentsMargins(14, 12, 14, 10);
    status_row->setSpacing(9);
    dot = new QLabel(QStringLiteral("●"));
    status_label = new StatusLabel;
    status_row->addWidget(dot, 0, Qt::AlignTop);
    status_row->addWidget(status_label, 1);
    status->add(status_row);
    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(6, 10, 6, 12);
    figures->setSpacing(0);
    stat_capture = _stat_tile(figures, QStringLiteral("Capture · fps"));
    stat_display = _stat_tile(figures, QStringLiteral("Affichage · fps"));
    stat_latency = _stat_tile(figures, QStringLiteral("Latence · ms"));
    status->add(figures);
    col->addWidget(status);

    col->addWidget(_heading(QStringLiteral("Source vidéo")));
    cb_device = new GlassCombo;
    for (const Device &d : _video_devices)
        cb_device->addItem(QString::fromStdString(d.name), d.index);
    cb_device->addItem(QStringLiteral("Mode démo"));
    cb_res = new GlassCombo;
    for (const auto &[label, size] : resolution_choices())
        cb_res->addItem(label, size);
    cb_fps = new GlassCombo;
    for (int fps : FPS_CHOICES)
        cb_fps->addItem(fps_label(fps), fps);
    cb_codec = new GlassSegment;
    cb_codec->addItem(QStringLiteral("YUY2"), QStringLiteral("YUY2"));
    cb_codec->addItem(QStringLiteral("MJPG"), QStringLiteral("MJPG"));
    cb_backend = new GlassCombo;
    for (const auto &[label, name] : backend_choices())
        cb_backend->addItem(label, name);
    auto *source = new GlassGroup;
    source->add(row_widget(QStringLiteral("Carte de capture"), cb_device));
    source->add(row_widget(QStringLiteral("Résolution"), cb_res));
    source->add(row_widget(QStringLiteral("Images par seconde"), cb_fps));
    source->add(row_widget(QStringLiteral("Codec"), cb_codec));
    source->add(row_widget(QStringLiteral("Pilote de capture"), cb_backend));
    col->addWidget(source);

    col->addWidget(_heading(QStringLiteral("Son")));
    cb_in = new GlassCombo;
    cb_in->addItem(QStringLiteral("Par défaut"));
    for (const Device &d : _audio_inputs)
        cb_in->addItem(QString::fromStdString(d.name), d.index);
    cb_out = new GlassCombo;
    cb_out->addItem(QStringLiteral("Par défaut"));
    for (const Device &d : _audio_outputs)
        cb_out->addItem(QString::fromStdString(d.name), d.index);
    auto *sound = new GlassGroup;
    sound->add(row_widget(QStringLiteral("Entrée (carte)"), cb_in));
    sound->add(row_widget(QStringLiteral("Sortie"), cb_out));
    auto [vol_row, vol] = slider_row(QStringLiteral("Volume"), 0, 150, 100, percent_text,
                                     [this](int v) { _set_volume(v); });
    sl_vol = vol;
    // The meter belongs to the volume row, under the slider's track and as long, with no
    // separator between them.
    auto *meter_box = new QVBoxLayout;
    meter_box->setContentsMargins(GlassSlider::PAD, METER_GAP, GlassSlider::PAD, METER_GAP);
    meter = new LevelMeter(nullptr, _clock);
    meter_box->addWidget(meter);
    static_cast<QVBoxLayout *>(vol_row->layout())->addLayout(meter_box);
    sound->add(vol_row);
    auto [delay_row, delay]
        = slider_row(QStringLiteral("Délai audio"), 0, 300, audio->delay_ms.load(), ms_text,
                     [this](int v) { _set_delay(v); });
    sl_delay = delay;
    sound->add(delay_row);
    auto *mute_row = new QHBoxLayout;
    mute_row->setContentsMargins(ROW_TEXT_LEFT, 8, 14, 8);
    mute_row->setSpacing(8);
    mute_row->addWidget(new QLabel(QStringLiteral("Muet")));
    mute_row->addWidget(named_label(QStringLiteral("M"), QStringLiteral("key")));
    mute_row->addStretch(1);
    cb_mute = new GlassSwitch;
    mute_row->addWidget(cb_mute);
    sound->add(mute_row);
    col->addWidget(sound);

    audio_mode = named_label(QString(), QStringLiteral("hint"));
    audio_mode->setIndent(ROW_TEXT_LEFT);
    audio_mode->setWordWrap(true);
    col->addWidget(audio_mode);
    audio_msg = _padded_label(QString(), QStringLiteral("warn"));
    audio_msg->setWordWrap(true);
    audio_msg->hide();
    col->addWidget(audio_msg);

    col->addWidget(_heading(QStringLiteral("Image")));
    auto *picture = new GlassGroup;
    auto [bright_row, br] = slider_row(QStringLiteral("Luminosité"), -100, 100, 0, signed_text,
                                       [this](int v) { _set_bright(v); });
    sl_bright = br;
    picture->add(bright_row);
    auto [contrast_row, ct] = slider_row(QStringLiteral("Contraste"), 50, 150, 100, percent_text,
                                         [this](int v) { _set_contrast(v); });
    sl_contrast = ct;
    picture->add(contrast_row);
    auto [sat_row, st] = slider_row(QStringLiteral("Saturation"), 0, 200, 100, percent_text,
                                    [this](int v) { _set_sat(v); });
    sl_sat = st;
    picture->add(sat_row);
    // For cards and consoles that mislabel their colours (consoles let players pick the range).
    cb_matrix = new GlassCombo;
    for (const QString &m :
         {QStringLiteral("Auto"), QStringLiteral("BT.709"), QStringLiteral("BT.601")})
        cb_matrix->addItem(m);
    cb_range = new GlassCombo;
    for (const QString &r :
         {QStringLiteral("Auto"), QStringLiteral("Limitée"), QStringLiteral("Complète")})
        cb_range->addItem(r);
    picture->add(row_widget(QStringLiteral("Couleurs"), cb_matrix));
    picture->add(row_widget(QStringLiteral("Plage"), cb_range));
    // Pixel-art consoles: whole factors keep every source pixel a sharp square.
    cb_scaling = new GlassSegment;
    cb_scaling->addItem(QStringLiteral("Lisse"), QVariant::fromValue(int(Scaling::Smooth)));
    cb_scaling->addItem(QStringLiteral("Pixels nets"), QVariant::fromValue(int(Scaling::Pixels)));
    picture->add(row_widget(QStringLiteral("Mise à l'échelle"), cb_scaling));
    col->addWidget(picture);

    col->addWidget(_heading(QStringLiteral("Actions")));
    auto *actions = new GlassGroup;
    auto *full = new ActionRow(QStringLiteral("Plein écran"), QStringLiteral("F11"));
    auto *shot = new ActionRow(QStringLiteral("Capture d'écran"), QStringLiteral("F12"));
    actions->add(full);
    actions->add(shot);
    col->addWidget(actions);
    col->addStretch(1);

    scroll->setWidget(content);
    scroll->set_fade_beneath(glass->background());
    root->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 4, 16, 14);
    footer->setSpacing(8);
    auto *keys = named_label(
        french_spacing(QStringLiteral("Tab réglages  ·  M muet  ·  double-clic : plein écran")),
        QStringLiteral("hint"));
    keys->setWordWrap(true);
    footer->addWidget(keys, 1, Qt::AlignVCenter);
    info_button = new GlassInfoButton;
    footer->addWidget(info_button, 0, Qt::AlignVCenter);
    root->addLayout(footer);

    // Connected only now that every list is filled, so that filling them reconfigures nothing.
    connect(close, &QAbstractButton::clicked, this, &MainWindow::toggle_panel);
    connect(cb_device, &QComboBox::currentIndexChanged, this, &MainWindow::_on_device_chosen);
    connect(cb_res, &QComboBox::currentIndexChanged, this, &MainWindow::_on_size_chosen);
    for (GlassCombo *c : {cb_fps, cb_backend})
        connect(c, &QComboBox::currentIndexChanged, this, &MainWindow::_apply_capture);
    connect(cb_codec, &GlassSegment::currentIndexChanged, this, &MainWindow::_on_format_chosen);
    for (GlassCombo *c : {cb_matrix, cb_range})
        connect(c, &QComboBox::currentIndexChanged, this, &MainWindow::_apply_colours);
    connect(cb_scaling, &GlassSegment::currentIndexChanged, this, &MainWindow::_apply_scaling);
    for (GlassCombo *c : {cb_in, cb_out})
        connect(c, &QComboBox::currentIndexChanged, this, &MainWindow::_apply_audio);
    connect(cb_mute, &QAbstractButton::toggled, this, &MainWindow::_on_mute);
    connect(full, &QAbstractButton::clicked, this, &MainWindow::toggle_fullscreen);
    connect(shot, &QAbstractButton::clicked, this, &MainWindow::screenshot);
    connect(info_button, &QAbstractButton::clicked, legal, &LegalOverlay::open_page);

    // Each new backdrop behind the glass repaints every label on it.
    (new LabelCache(glass))->keep(glass);
}

void MainWindow::_apply_scaling()
{
    view->set_scaling(Scaling(cb_scaling->currentData().toInt()));
}

void MainWindow::_watch_video_devices(const MainWindowDeps &deps)
{
    VideoLister lister = deps.video_lister;
    if (!lister && deps.video_devices)
        lister = [fixed = *deps.video_devices] { return std::optional<DeviceList>(fixed); };
    // On Windows any folder stands for the system's device notices.
    QString folder = deps.video_folder;
    if (folder.isEmpty() && !lister)
        folder = QStringLiteral("/dev");
    if (!lister)
        lister = enumerate_video_inputs;
    _video_watch = new VideoDeviceWatcher(lister, folder, _clock, this);
    connect(_video_watch, &VideoDeviceWatcher::listed, this, &MainWindow::_on_video_devices);
}

void MainWindow::_on_video_devices(const DeviceList &found)
{
    const CardChoices now = cards_of(*cb_device);
    const CardEntry chosen = now.current >= 0 ? now.entries[size_t(now.current)] : CardEntry {};
    const CardChoices next = cards_after_reading(found, chosen);
    // A reading that changes nothing (the panel opening, events of other nodes) touches nothing.
    if (next == now)
        return;
    // Rows of an open list would no longer be the items they show.
    if (GlassPopup *popup = cb_device->popup_widget())
        popup->close();
    // Silently: the choice is the same card (or the pattern) whatever its number or its
    // presence, so nothing is reopened and nothing is saved. The worker finds a card that came
    // back under another number by itself.
    {
        const QSignalBlocker quiet(cb_device);
        show_cards(*cb_device, next);
    }
    cb_device->update();
    // A card that came back, or came for the first time, has modes to read.
    _read_card_modes();
}

bool MainWindow::_modal_visible() const
{
    return splash->isVisible() || onboard->isVisible() || legal->isVisible();
}

QRect MainWindow::_panel_rect(double p) const
{
    return panel_rect(view->size(), p);
}

void MainWindow::_layout_panel()
{
    glass->setGeometry(_panel_rect(_p));
    glass->set_reveal(PANEL_REVEAL_GAIN * _p);
}

void MainWindow::toggle_panel()
{
    if (_modal_visible())
        return;
    panel_open = !panel_open;
    if (panel_open) {
        _video_watch->refresh();
        glass->show();
        toast->reposition();
        // The glass needs its backdrop from the very first step of the slide.
        view->set_blur(true);
        unsetCursor();
    }
    anim.stop();
    {
        // A stopped animation that is given new values reports them at its old time; those
        // values belong to no slide, so they must not move the panel.
        const QSignalBlocker quiet(&anim);
        anim.setStartValue(_p);
        anim.setEndValue(panel_open ? 1.0 : 0.0);
        anim.setDuration(panel_open ? PANEL_OPEN_MS : PANEL_CLOSE_MS);
        anim.setEasingCurve(QEasingCurve::OutCubic);
    }
    anim.start();
}

void MainWindow::_on_view_clicked()
{
    if (panel_open)
        toggle_panel();
}

void MainWindow::_on_panel_anim(const QVariant &value)
{
    _p = value.toDouble();
    _layout_panel();
}

void MainWindow::_on_panel_anim_done()
{
    if (!panel_open && _p <= 0.001) {
        glass->hide();
        toast->reposition();
    }
}
