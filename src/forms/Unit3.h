/*
 * Declares a form widget that owns its Ui object, a type left incomplete in this header.
 */
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFreq_edit;
}

class TFreq_edit : public QWidget {
    Q_OBJECT
public:
    explicit TFreq_edit(QWidget* parent = nullptr);
    ~TFreq_edit() override;

private:
    std::unique_ptr<Ui::TFreq_edit> ui;
};

extern TFreq_edit* Freq_edit;
