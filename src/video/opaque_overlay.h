#pragma once

#include <QRegion>

// A child of the video view that hides part of the picture completely, such as the open settings
// panel's glass: the view leaves its picture out there, since Qt paints the view first and the
// overlay over it. Implemented by the overlay's widget class; the view finds its direct children
// that implement it. GUI thread only.
class OpaqueOverlay
{
public:
    virtual ~OpaqueOverlay() = default;

    // Where the overlay hides the view, in the overlay's own coordinates; empty while it does not.
    virtual QRegion opaque_region() const = 0;
};
