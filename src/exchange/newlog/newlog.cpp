#include "newlog.h"

#include "logbuild.h"
#include "schema.h"
#include "utf8.h"

namespace exchange {

using data::utf8;

QStringList defaultModes()
{
    return {utf8("AM"),    utf8("FM"),      utf8("NFM"),  utf8("WFM"),    utf8("USB"),
            utf8("LSB"),   utf8("CW"),      utf8("DMR"),  utf8("D-STAR"), utf8("C4FM"),
            utf8("TETRA"), utf8("APCO-25"), utf8("NXDN"), utf8("RTTY"),   utf8("FSK"),
            utf8("PSK"),   utf8("GMSK"),    utf8("OFDM"), utf8("PPM")};
}

QStringList defaultTypes()
{
    return {utf8("голос"),      utf8("телеграф"),  utf8("данные"),      utf8("маяк"),
            utf8("факс"),       utf8("телетайп"),  utf8("телевидение"), utf8("радиолокация"),
            utf8("телеметрия"), utf8("навигация"), utf8("пейджинг"),    utf8("несущая"),
            utf8("шум")};
}

void createLog(const QString& path)
{
    buildLog(path, [](sqlite3* db) {
        data::createSchema(db);
        fillBasics(db, {kAllFilter});
    });
}

} // namespace exchange
