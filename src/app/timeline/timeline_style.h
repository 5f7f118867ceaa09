#pragma once

#include <QString>

// The style sheet of the timeline, pin-code and motor panels
// (":/res/css/timeline.css"); empty when the resource is missing.
class TimelineStyle {
public:
    static QString sheet();
};
