// IViewCaption: a view of a frame that has a caption of its own. The frame
// shows the view's caption in its window title whenever it shows the view, so
// no caption of another view stays behind; the view itself changes the title
// while it is shown (counts, states).
#pragma once
#include <string>

class IViewCaption {
public:
    virtual ~IViewCaption() = default;
    // The caption the view shows now.
    virtual std::string ViewCaption() const = 0;
};
