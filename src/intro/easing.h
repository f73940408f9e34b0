#pragma once

// The easing curves of the logo intro, over t from 0 to 1 (clamped).

// x limited to lo..hi.
double _clamp(double x, double lo = 0.0, double hi = 1.0);
// Out-cubic: 1 − (1 − t)³.
double _ease_out(double t);
// Out-back: arrives at 1 with an overshoot of about 10 % near t = 0.58.
double _ease_back(double t);
// In-out cubic: leaves and arrives at rest, 0.5 at t = 0.5.
double _ease_in_out(double t);
