#pragma once

#include <QString>

#include <deque>

// How the window reads the capture worker's status texts and fills its status line: plain
// functions of the texts and figures, so that every rule can be checked without a window.

inline const QString STATUS_OK = QStringLiteral("#30D158");
inline const QString STATUS_BAD = QStringLiteral("#FF453A");
inline const QString STATUS_WAIT = QStringLiteral("#FF9F0A");
inline constexpr bool TOASTS = true; // false: no toast is ever shown
inline constexpr int FLASH_MS = 2500;

inline const QString STARTING_TEXT = QStringLiteral("Démarrage…");

// What a status text asks of the window.
struct StatusEffect
{
    bool releases_splash; // the capture has answered, whatever the answer
    bool no_signal; // clear the picture and the last frame, show the no-signal screen
};
StatusEffect status_effect(const QString &text);

// The status dot's colour: a flash or a good signal is OK, an error or no signal is bad, every
// other state (starting, opening, the demonstration pattern) waits.
QString status_color(const QString &status_text, bool flashing);
// The dot's one-line style for a colour.
QString status_dot_style(const QString &color);

// The status line's figures: rates as whole numbers, the latency with one decimal, always with
// a point as the decimal separator.
QString rate_text(double fps);
QString latency_text(double ms);
double mean_of(const std::deque<double> &values); // 0.0 when empty

// The panel's sound lines after a start of the audio stream, in French typography
// (french_spacing).
struct AudioLines
{
    QString mode; // "Audio en mode …", empty after a failure
    QString warning; // "Audio indisponible : …", empty after a success
};
// `notice`, when not empty, follows the mode on a line of its own: the device the program chose
// so that input and output open together.
AudioLines audio_started_lines(bool exclusive, const QString &notice = QString());
// `error` is the French reason of the failure, which follows "Audio indisponible : " in lower
// case.
AudioLines audio_failed_lines(const QString &error);
// While the stream is being opened, which can take long on a busy sound server.
AudioLines audio_opening_lines();
inline const QString AUDIO_OPENING = QStringLiteral("Ouverture du son…");
