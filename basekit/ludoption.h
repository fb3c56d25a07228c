// The two bases of option handling: a source (command line, ini exchange)
// hands a target (option parser, ini document) to a callback that the
// program overrides, once to declare its options and once to read them.
#pragma once

class CLudOptionTarget
{
public:
    CLudOptionTarget() = default;
    CLudOptionTarget(const CLudOptionTarget&) = delete;
    CLudOptionTarget& operator=(const CLudOptionTarget&) = delete;
    virtual ~CLudOptionTarget();

protected:
    // Only the ini document uses these: a line was set since loading, and
    // whether its exchange writes (true) or reads (false).
    bool m_bModified = false;
    bool m_bWriteMode = false;
};

class CLudOptionSource
{
public:
    CLudOptionSource() = default;
    virtual ~CLudOptionSource();

    // Runs the declare pass and the read pass of the derived class's callback.
    virtual bool Exchange(int nMode) = 0;
    // Derived classes forward the target to their own typed callback.
    virtual void OnExchange(CLudOptionTarget& oTarget);
};
