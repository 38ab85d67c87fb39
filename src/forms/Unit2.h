/*
 * Declares a widget whose destructor is defined out of line, because its Ui class is incomplete
 * here.
 */
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFreq_opt;
}

class TFreq_opt : public QWidget {
    Q_OBJECT
public:
    explicit TFreq_opt(QWidget* parent = nullptr);
    ~TFreq_opt() override;

private:
    std::unique_ptr<Ui::TFreq_opt> ui;
};

extern TFreq_opt* Freq_opt;
