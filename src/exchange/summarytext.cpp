/*
 * Words the results of an export and an add as Russian sentences, built from counts gathered
 * elsewhere. An export's text begins with the records written and gains a further sentence for
 * each non-zero count of records left out or changed. An add's text is one sentence, cast as done
 * or, for a dry run, as what would have happened.
 */
#include "summarytext.h"

namespace exchange {

QString exportSummaryText(const QString& fileName, Format format, const WriteReport& report)
{
    // An ADIF file holds the records' receptions, one a reception.
    QString text = (format == Format::Adif ? QStringLiteral("В файл %1 (формат %2) записано приёмов: %3.")
                                           : QStringLiteral("В файл %1 (формат %2) записано записей: %3."))
                       .arg(fileName, formatName(format))
                       .arg(report.records);
    // A zero count adds nothing, so an export without losses reads as its first sentence alone.
    if (report.withoutFrequency)
        text += QStringLiteral(" Записей без частоты приёма (в этом формате им нет места) не записано: %1.")
                    .arg(report.withoutFrequency);
    if (report.outOfRange)
        text += QStringLiteral(" Записей с частотой приёма вне диапазона формата (%1) не записано: %2.")
                    .arg(frequencyRangeText(format))
                    .arg(report.outOfRange);
    if (report.notRadio)
        text +=
            QStringLiteral(" Записей с частотой вне диапазона радиочастот (от 0 до 3000 ГГц) записано без "
                           "этой частоты: %1.")
                .arg(report.notRadio);
    if (report.renamed)
        text += QStringLiteral(" Названий, в которых знаки, недопустимые в формате, заменены: %1.")
                    .arg(report.renamed);
    return text;
}

QString addSummaryText(const QString& fileName, Format format, const AddSummary& summary, bool dryRun)
{
    // An empty encoding leaves the format's name alone in the brackets; otherwise ", кодировка …"
    // follows it.
    QString formatText = formatName(format);
    if (!summary.encoding.isEmpty())
        formatText += QStringLiteral(", кодировка %1").arg(summary.encoding);
    const QString text = dryRun ? QStringLiteral("Добавилось бы записей: %1 из %2 (файл %3, формат %4), "
                                                 "пропущено как повторы: %5.")
                                : QStringLiteral("Добавлено записей: %1 из %2 (файл %3, формат %4), "
                                                 "пропущено как повторы: %5.");
    // Each arg() fills the lowest placeholder left, so the order here must follow the numbers in
    // both templates: 8 added of 10 read with 2 duplicates gives "8 из 10" and ends in "2".
    return text.arg(summary.added).arg(summary.read).arg(fileName, formatText).arg(summary.duplicates);
}

} // namespace exchange
