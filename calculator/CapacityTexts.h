// The language keys of the calculator's list columns and quality levels.
#pragma once

#include <QString>

struct CapacityColumnInfo {
    int index;
    const char* key;
    int width;  // pixels
};

struct QualityName {
    int index;
    const char* key;
};

constexpr int kCapacityColumnCount = 8;
constexpr int kQualityNameCount = 6;

extern const CapacityColumnInfo g_CapacityColumns[kCapacityColumnCount];
extern const QualityName g_QualityNames[kQualityNameCount];

// The text of a quality level; empty for a level outside the table.
QString QualityText(int quality);
