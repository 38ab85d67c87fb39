#include "recordeditor.h"

#include "mainwindow.h"
#include "combobox.h"
#include "connection.h"
#include "dates.h"
#include "dberror.h"
#include "forms.h"
#include "guard.h"
#include "memotext.h"
#include "numbers.h"
#include "query.h"
#include "querymodel.h"
#include "ui_recordeditor.h"
#include "utf8.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <array>
#include <optional>

TFreq_edit* Freq_edit = nullptr;
int32_t edit_k = 0;

using data::utf8;
using platform::connectGuarded;
using platform::memoText;
using platform::setMemoText;

namespace {

// Frequencies as the user may type them: whole hertz, or with a fraction after the locale's separator.
QString frequencyExample()
{
    return utf8("145500000 или 145500000") + QLocale().decimalPoint() + utf8("5");
}

void giveFocusToMain()
{
    if (!Main)
        return;
    Main->raise();
    Main->activateWindow();
}

} // namespace

TFreq_edit::TFreq_edit(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TFreq_edit>())
{
    ui->setupUi(this);
    Label2 = ui->Label2;
    Edit1 = ui->Edit1;
    Label1 = ui->Label1;
    Edit2 = ui->Edit2;
    Label3 = ui->Label3;
    Edit3 = ui->Edit3;
    Label4 = ui->Label4;
    Edit4 = ui->Edit4;
    Label5 = ui->Label5;
    Edit6 = ui->Edit6;
    Label6 = ui->Label6;
    edit5 = ui->edit5;
    Label11 = ui->Label11;
    edit9 = ui->edit9;
    Label7 = ui->Label7;
    Edit7 = ui->Edit7;
    Label8 = ui->Label8;
    Edit8 = ui->Edit8;
    Label9 = ui->Label9;
    Memo1 = ui->Memo1;
    Label10 = ui->Label10;
    Memo2 = ui->Memo2;
    BtnSave = ui->BtnSave;
    BtnCancel = ui->BtnCancel;

    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(719, 299);
    forms::applyFormFont(this);
    forms::applyFormFont(BtnSave, 16);
    forms::applyFormFont(BtnCancel, 16);
    for (QLabel* label :
         {Label2, Label1, Label3, Label4, Label5, Label6, Label11, Label7, Label8, Label9, Label10})
        label->adjustSize();
    for (QLineEdit* box : {Edit1, Edit2})
        box->setToolTip(utf8("Частота в герцах, например %1").arg(frequencyExample()));
    edit5->setText(QStringLiteral("edit5"));
    edit9->setText(QStringLiteral("edit9"));

    data::Connection* connection = Main ? Main->ADOConnection1 : nullptr;
    ADOQuery1 = new data::Query(connection, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new data::Query(connection, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));

    connectGuarded(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
    connectGuarded(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

TFreq_edit::~TFreq_edit() = default;

void TFreq_edit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forms::windowShown(this, event, m_shownBefore, [this] { FormShow(); });
}

void TFreq_edit::fillPickList(platform::ComboBox* box, const QString& sql)
{
    ADOQuery2->setSql(sql);
    ADOQuery2->open();
    box->clearItems();
    box->addItem(QStringLiteral(" "));
    const int count = ADOQuery2->recordCount();
    for (int n = 0; n < count; ++n) {
        box->addItem(ADOQuery2->field(QStringLiteral("name")).asString());
        ADOQuery2->next();
    }
    box->setItemIndex(0);
    ADOQuery2->close();
}

void TFreq_edit::FormShow()
{
    // A show that stops half way (the list closed, the file locked) leaves the boxes with another record's
    // texts, or half of them: a save must not write those.
    m_loaded = false;
    m_showsRecord = edit_mode == 1;
    fillPickList(edit5, QStringLiteral("select * from modes order by npp"));
    fillPickList(edit9, QStringLiteral("select * from types order by npp"));
    if (m_showsRecord) {
        edit_k = int32_t(Main->ADOQuery1->field(QStringLiteral("k")).asInteger());
        setWindowTitle(utf8("частота (id=") + QString::number(edit_k) + QStringLiteral(")"));
        ADOQuery1->setSql(QStringLiteral("select * from log where k=") + QString::number(edit_k));
        ADOQuery1->open();
        const auto column = [this](const char* name) {
            return ADOQuery1->field(QString::fromUtf8(name)).asString();
        };
        // As the grid shows them, with digits enough to save back the same value.
        const auto frequency = [this](const char* name) {
            return platform::displayText(ADOQuery1->field(QString::fromUtf8(name)).value());
        };
        Edit1->setText(frequency("freq_rx"));
        Edit2->setText(frequency("freq_tx"));
        Edit3->setText(data::dateForDisplay(column("data")));
        Edit4->setText(column("qth_rx"));
        edit5->setText(column("mode"));
        Edit6->setText(column("qth"));
        Edit7->setText(column("sl"));
        Edit8->setText(column("pr"));
        edit9->setText(column("type"));
        setMemoText(Memo1, column("call"));
        setMemoText(Memo2, column("comment"));
        forms::showTextFromStart(
            {Edit1, Edit2, Edit3, Edit4, edit5->lineEdit(), Edit6, Edit7, Edit8, edit9->lineEdit()});
        setWindowTitle(utf8("Частота"));
        BtnCancel->setFocus();
    } else {
        // Mode 2, and mode 0 before the grid commands ever chose one: a new record.
        Edit1->clear();
        Edit2->clear();
        Edit3->setText(data::todayForDisplay());
        Edit4->clear();
        edit5->setText(QString());
        Edit6->clear();
        Edit7->clear();
        Edit8->clear();
        edit9->setText(QString());
        Memo1->clear();
        Memo2->clear();
        setWindowTitle(utf8("Добавление новой записи"));
        Edit1->setFocus();
    }
    m_loaded = true;
}

void TFreq_edit::BtnSaveClick()
{
    if (!m_loaded)
        throw data::DbError(
            utf8("Запись не была загружена в окно: при его открытии произошла ошибка (о ней было "
                 "сообщение), и в полях могут быть тексты другой записи. Поэтому «Сохранить» ничего "
                 "не записывает. Закройте окно и откройте запись снова (F3 или Insert в списке)."));
    struct Box {
        QString text;
        const char* param;
        const char* updatePiece; // when filled
        const char* nullPiece;   // when empty
        const char* columnPiece;
        const char* valuePiece;
    };
    const Box freqRx{Edit1->text(), "p1", "freq_rx=(:p1),  ", "freq_rx=null,", "freq_rx,   ", "(:p1),     "};
    const Box freqTx{Edit2->text(), "p2", "freq_tx=(:p2),  ", "freq_tx=null,", "freq_tx,   ", "(:p2),     "};
    const Box date{Edit3->text(), "p3", "data=(:p3),     ", "data=null,", "data,      ", "(:p3),     "};
    const Box qthRx{Edit4->text(), "p4", "qth_rx=(:p4),   ", "qth_rx=null,", "qth_rx,    ", "(:p4),     "};
    const Box mode{edit5->text(), "p5", "mode=(:p5),     ", "mode=null,", "mode,      ", "(:p5),     "};
    const Box qth{Edit6->text(), "p6", "qth=(:p6),      ", "qth=null,", "qth,       ", "(:p6),     "};
    const Box sl{Edit7->text(), "p7", "sl=(:p7),       ", "sl=null,", "sl,        ", "(:p7),     "};
    const Box pr{Edit8->text(), "p8", "pr=(:p8),       ", "pr=null,", "pr,        ", "(:p8),     "};
    const Box type{edit9->text(), "p11",           "type=(:p11),       ",
                   "type=null,",  "type,        ", "(:p11),     "};
    const Box call{memoText(Memo1), "p9", "call=(:p9),     ", "call=null,", "call,      ", "(:p9),     "};
    const Box comment{memoText(Memo2), "p10",         "comment=(:p10), ",
                      "comment=null,", "comment,   ", "(:p10),    "};

    // Mode 0 (a double-click before F3 or Insert) shows the new-record form, so it saves a new record. F3 or
    // Insert pressed while the window is open change edit_mode but not the boxes, so the save follows the
    // show.
    const bool editing = m_showsRecord;
    // The UPDATE lists the boxes in the window's order; the INSERT has the signal type last.
    using Order = std::array<const Box*, 11>;
    const Order boxes =
        editing ? Order{&freqRx, &freqTx, &date, &qthRx, &mode, &qth, &sl, &pr, &type, &call, &comment}
                : Order{&freqRx, &freqTx, &date, &qthRx, &mode, &qth, &sl, &pr, &call, &comment, &type};

    QString sql;
    if (editing) {
        sql = QStringLiteral("update log set ");
        for (const Box* box : boxes)
            sql += QString::fromUtf8(box->text.isEmpty() ? box->nullPiece : box->updatePiece);
        sql += QStringLiteral("none=null       ");
        sql += QStringLiteral("where k=(:p0)   ");
    } else {
        sql = QStringLiteral("insert into log");
        sql += QStringLiteral("( ");
        for (const Box* box : boxes) {
            if (!box->text.isEmpty())
                sql += QString::fromUtf8(box->columnPiece);
        }
        sql += QStringLiteral("none)      ");
        sql += QStringLiteral("values(    ");
        for (const Box* box : boxes) {
            if (!box->text.isEmpty())
                sql += QString::fromUtf8(box->valuePiece);
        }
        sql += QStringLiteral("null)      ");
    }

    ADOQuery1->setSql(sql);
    if (editing)
        ADOQuery1->setParameter(QStringLiteral("p0"), qint64(edit_k));
    // A box whose text cannot be stored is named, and gets the focus back once the message is read.
    const auto refusal = [&sql](QLineEdit* box, const QLabel* label, const QString& why) {
        box->setFocus();
        return data::DbError(utf8("Поле «%1»: ").arg(label->text()) + why + utf8(" Ничего не сохранено."),
                             sql);
    };
    for (const Box* box : boxes) {
        if (box->text.isEmpty())
            continue;
        QString value = box->text;
        if (box == &date) {
            // The column holds ISO dates; what cannot be read as a date is refused here, before anything
            // is written, as the engine refuses letters in a frequency.
            const std::optional<QString> iso = data::dateFromDisplay(value);
            if (!iso)
                throw refusal(Edit3, Label3,
                              utf8("«%1» не читается как дата. Введите дату в виде %2.")
                                  .arg(value, data::dateInputHint()));
            value = *iso;
        }
        if (box == &freqRx || box == &freqTx) {
            QLineEdit* edit = box == &freqRx ? Edit1 : Edit2;
            const QLabel* label = box == &freqRx ? Label2 : Label1;
            const data::TypedNumber number = data::numberFromDisplay(value);
            if (number.status == data::TypedNumber::NotANumber)
                throw refusal(
                    edit, label,
                    utf8("«%1» не читается как число. Введите частоту в герцах цифрами, например %2.")
                        .arg(value, frequencyExample()));
            // The engine would store a number beyond the range of reals as infinity, which no list can show.
            if (number.status == data::TypedNumber::TooLarge)
                throw refusal(edit, label,
                              utf8("число «%1» слишком велико. Введите частоту в герцах, например %2.")
                                  .arg(value, frequencyExample()));
            value = number.text;
        }
        ADOQuery1->setParameter(QString::fromUtf8(box->param), value);
    }
    // A new row and the read of its key go together: with another program writing to the same file, the
    // largest key could otherwise be that program's row.
    std::optional<data::Transaction> together;
    if (!editing)
        together.emplace(*ADOQuery1->connection());
    ADOQuery1->execute();
    if (editing && ADOQuery1->rowsAffected() == 0) {
        // The record went away while the window was open (or none was under the cursor): the typed
        // texts stay in the boxes so that they are not lost.
        // The window then shows what its next save does: it adds the typed texts as a new record.
        m_showsRecord = false;
        setWindowTitle(utf8("Добавление новой записи"));
        const QString kept =
            utf8(" Ничего не сохранено. Введённое осталось в окне, и теперь окно добавляет новую "
                 "запись: «Сохранить» добавит введённое как новую запись, «Отмена» закроет "
                 "окно, ничего не записав.");
        if (edit_k == 0)
            throw data::DbError(utf8("Запись не была открыта: список был пуст.") + kept, sql);
        throw data::DbError(
            utf8("Записи с ключом %1 больше нет в журнале: её удалили, пока она была открыта.").arg(edit_k) +
                kept,
            sql);
    }

    // The main list may be closed (its filter was rejected): the record is saved all the same, and there is
    // no list to re-read. Reporting a failure here would invite saving a new record twice.
    const bool listOpen = Main->ADOQuery1->isActive();
    qint64 key = 0;
    if (editing) {
        if (listOpen)
            key = Main->ADOQuery1->field(QStringLiteral("k")).asInteger();
    } else {
        ADOQuery1->setSql(QStringLiteral("select max(k)as mk from log"));
        ADOQuery1->open();
        key = ADOQuery1->field(QStringLiteral("mk")).asInteger();
        together->commit();
    }
    if (listOpen) {
        Main->ADOQuery1->requery();
        Main->ADOQuery1->locate(QStringLiteral("k"), key);
    }
    hide();
    giveFocusToMain();
}

void TFreq_edit::BtnCancelClick()
{
    hide();
    giveFocusToMain();
}
