/*
 * Lets a panel read and change the unsaved edit through three hooks, without knowing what stands
 * behind them. An empty hook is tolerated: a read then gives a default edit, and a missing record
 * or write is skipped.
 */
#include "StageDraftBinding.h"

#include "Views/Editor/ClipEditorModel.h"

namespace tavo {

StageDraftBinding::StageDraftBinding(Hooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
}

StageDraftBinding *StageDraftBinding::of(ClipEditorModel &editor, QObject *parent)
{
    // The hooks hold a guarded pointer because the binding may outlive the editor; once the model
    // is gone, reads give a default edit and writes do nothing.
    QPointer<ClipEditorModel> model(&editor);
    auto *binding = new StageDraftBinding({[model] { return model ? model->draft() : StageDraft(); },
                                           [model] {
                                               if (model)
                                                   model->record();
                                           },
                                           [model](StageDraft draft) {
                                               if (model)
                                                   model->setDraft(std::move(draft));
                                           }},
                                          parent);
    connect(&editor, &ClipEditorModel::draftChanged, binding, &StageDraftBinding::changed);
    return binding;
}

StageDraft StageDraftBinding::draft() const
{
    return m_hooks.read ? m_hooks.read() : StageDraft();
}

void StageDraftBinding::change(const std::function<void(StageDraft &)> &change)
{
    // The undo step is recorded before the write, while the model still holds the old edit. It is
    // recorded even if `change` alters nothing, so callers check for that first.
    StageDraft draft = this->draft();
    if (m_hooks.record)
        m_hooks.record();
    change(draft);
    if (m_hooks.write)
        m_hooks.write(std::move(draft));
}

} // namespace tavo
