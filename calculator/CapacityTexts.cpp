/*
 * Holds the fixed tables that tie list columns and quality levels to their language keys, and
 * looks up the text of a level.
 */
#include "CapacityTexts.h"

#include "Language.h"

const CapacityColumnInfo g_CapacityColumns[kCapacityColumnCount] = {
    {0, LANGKEY("ck.All"), 42},
    {1, LANGKEY("ck.Channels"), 68},
    {2, LANGKEY("ck.Vedio_Standard"), 100},
    {3, LANGKEY("K2193_Encodeformat"), 124},
    {4, LANGKEY("ck.Image_Quality"), 115},
    {5, LANGKEY("ck.Resolution"), 95},
    {6, LANGKEY("ck.Frame_Rate"), 115},
    {7, LANGKEY("ck.Bit_Rate"), 100},
};

// QualityText uses the level as array position, so each entry must stand at the position its index
// names.
const QualityName g_QualityNames[kQualityNameCount] = {
    {0, LANGKEY("tx.Image_quality_lowest")},   {1, LANGKEY("tx.Image_quality_low")},
    {2, LANGKEY("tx.Image_quality_standard")}, {3, LANGKEY("tx.Image_quality_good")},
    {4, LANGKEY("tx.Image_quality_better")},   {5, LANGKEY("tx.Image_quality_best")},
};

QString QualityText(int quality) {
    if (quality < 0 || quality >= kQualityNameCount) return QString();
    return CLanguage::Text(g_QualityNames[quality].key);
}
