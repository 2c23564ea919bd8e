/*
 * Reads input audio fully into memory and writes WAV output, with checks before each. readTrack
 * rejects anything missing, unreadable, empty, not mono or stereo, too long, or outside 8 kHz to
 * 384 kHz, and reports it as a ToolError naming the file. checkWritable uses sameFile to refuse an
 * output that resolves, through links, to one of the inputs, then checks the folder and
 * permissions. writeWav writes through writeAtomically, which fills a temporary file and only then
 * replaces the target, so a failed write leaves any earlier file in place.
 */
#include "AudioFiles.h"

Track readTrack (const juce::File& file, const juce::String& what)
{
    const auto name = "'" + file.getFullPathName() + "'";
    if (! file.existsAsFile())
        throw ToolError (what + " " + name + (file.isDirectory() ? " is a folder, not a file" : " does not exist"));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw ToolError (what + " " + name + " is not a readable WAV, AIFF, FLAC or Ogg file");

    if (reader->lengthInSamples <= 0)
        throw ToolError (what + " " + name + " has no audio");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw ToolError (what + " " + name + " has " + juce::String (reader->numChannels)
                         + " channels; mono or stereo only");
    // The limit is about 1.07 billion frames. The length is cast to int below, so it has to fit.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        throw ToolError (what + " " + name + " is too long");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        throw ToolError (what + " " + name + " has an unusable sample rate of " + juce::String (reader->sampleRate)
                         + " Hz");

    Track t;
    t.file = file;
    t.sampleRate = reader->sampleRate;
    // The buffer is sized to the file's channels and full length before reading, so a single read
    // fills it.
    t.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&t.audio, 0, (int) reader->lengthInSamples, 0, true, true))
        throw ToolError (what + " " + name + " could not be read to the end");

    return t;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // A default File never matches anything, even another default File.
    if (a == juce::File() || b == juce::File())
        return false;
    if (a == b)
        return true;

    // Through links: compare the resolved folders, as the files may not exist yet.
    auto resolve = [] (const juce::File& f)
    {
        const auto dir = f.getParentDirectory();
        // Only the parent folder is resolved, since the file itself may not exist yet. For
        // example, a linked folder link/out.wav becomes target/out.wav.
        const auto real = dir.exists() ? dir.getLinkedTarget() : dir;
        return real.getChildFile (f.getFileName());
    };
    const auto ra = a.exists() ? a.getLinkedTarget() : resolve (a);
    const auto rb = b.exists() ? b.getLinkedTarget() : resolve (b);
    return ra == rb;
}

void checkWritable (const juce::File& file,
                    const juce::String& what,
                    const juce::Array<juce::File>& inputs,
                    const juce::File& folderToBeCreated)
{
    for (const auto& in : inputs)
        if (sameFile (file, in))
            throw ToolError (what + " '" + file.getFullPathName()
                             + "' is one of the input files; it will not be overwritten");

    auto dir = file.getParentDirectory();
    // If the caller will create the output folder, the check moves to that folder's parent, which
    // must already exist.
    if (folderToBeCreated != juce::File() && dir == folderToBeCreated && ! dir.exists())
        dir = dir.getParentDirectory();

    if (! dir.isDirectory())
        throw ToolError (what + " '" + file.getFullPathName() + "' cannot be written: folder '" + dir.getFullPathName()
                         + "' does not exist");
    if (file.isDirectory())
        throw ToolError (what + " '" + file.getFullPathName() + "' is a folder");
    if (! dir.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        throw ToolError (what + " '" + file.getFullPathName() + "' cannot be written: no permission");
}

void writeAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    // The temporary file is made beside the target. If writing fails, the temporary file is
    // discarded when it goes out of scope and the target is left untouched.
    juce::TemporaryFile temp (file);
    bool ok = false;
    {
        juce::FileOutputStream out (temp.getFile());
        ok = out.openedOk() && write (out);
        if (ok)
        {
            // Flushing and then checking the status catches write errors the write callback did
            // not report.
            out.flush();
            ok = out.getStatus().wasOk();
        }
    }

    if (! ok || ! temp.overwriteTargetFileWithTemporary())
        throw ToolError ("could not write '" + file.getFullPathName() + "'", exitWriteFailed);
}

namespace
{
/** Passes writes through to a stream it does not own, for writers that
    insist on deleting the stream they are given. */
class NonOwningStream : public juce::OutputStream
{
public:
    explicit NonOwningStream (juce::OutputStream& target) : dest (target) {}
    void flush() override { dest.flush(); }
    bool setPosition (juce::int64 pos) override { return dest.setPosition (pos); }
    juce::int64 getPosition() override { return dest.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return dest.write (data, numBytes); }

private:
    juce::OutputStream& dest;
};
} // namespace

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitDepth)
{
    writeAtomically (
        file,
        [&] (juce::OutputStream& out)
        {
            juce::WavAudioFormat wav;
            // The writer owns the stream it is given; hand it a non-owning wrapper.
            auto* stream = new NonOwningStream (out);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream, sampleRate, (unsigned int) audio.getNumChannels(), bitDepth, {}, 0));
            if (writer == nullptr)
            {
                // When no writer is created, the wrapper is deleted here.
                delete stream;
                return false;
            }
            // The writer is destroyed when the lambda returns, which finishes the WAV through the
            // wrapper before writeAtomically flushes and checks the stream.
            return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        });
}
