/*
 * Gives each test a processor prepared at 48 kHz in 512-sample blocks, with an editor made through
 * that processor. close() tells the processor about the editor before destroying it, and the
 * destructor calls close(), so a test may leave its window open.
 */
#pragma once

#include "core/ZQ2AudioProcessor.h"
#include "editor/ZQ2AudioProcessorEditor.h"

#include <gtest/gtest.h>

namespace zq2ui
{
/** A processor and its editor, as the host makes them. */
struct EditorFixture : public ::testing::Test
{
    EditorFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    ZQ2AudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<ZQ2AudioProcessorEditor*> (processor.createEditorIfNeeded()));
        return *editor;
    }

    void close()
    {
        // The processor hears of the deletion while the editor still exists. A second close()
        // skips this step because the editor is already null.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~EditorFixture() override { close(); }

    ZQ2AudioProcessor processor;
    std::unique_ptr<ZQ2AudioProcessorEditor> editor;
};
} // namespace zq2ui
