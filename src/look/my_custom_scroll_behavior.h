#pragma once

class QAbstractScrollArea;

// Lets a held mouse button drag a horizontal rail as touch does.
class MyCustomScrollBehavior {
public:
    static void apply(QAbstractScrollArea* area);
};
