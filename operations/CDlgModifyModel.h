// The model change's dialog: shows a device's MAC and model and asks for the
// new model text (at most 19 ANSI bytes, no disallowed character). The new
// model's edit starts with the current model, cut to the limit like any other
// text it is given. OK only with an acceptable text, then in m_strNewModel.
#pragma once

#include "SkinDialog.h"

class CxSkinButton;
class QLabel;
class QLineEdit;

class CDlgModifyModel : public SkinDialog {
    Q_OBJECT
public:
    explicit CDlgModifyModel(QWidget* parent = nullptr);
    int DoModal();
    void ApplyLanguage();
    void OnBnClickedModify();
    // Every change of the new model's edit: keeps it within the limit.
    void OnEnChangeNewModel();
    // Texts, places and the starting field values (DoModal runs it first).
    void OnInitDialog();

    QString m_strMac;
    QString m_strModel;
    QString m_strNewModel;

private:
    QLabel* m_lblMac;
    QLabel* m_lblModel;
    QLabel* m_lblNewModel;
    QLineEdit* m_editMac;
    QLineEdit* m_editModel;
    QLineEdit* m_editNewModel;
    CxSkinButton* m_btnModify;
};
