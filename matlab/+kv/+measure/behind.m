function yes = behind(behind, elapsed)
%BEHIND  Whether a segment's measurement time of elapsed seconds,
%   behind seconds short of the wall-clock time since its start, has
%   fallen behind real time: by more than a readout's jitter (0.25 s) and
%   1 % of the time measured, so that a busy moment of the machine that
%   the device makes up for does not count.
yes = behind > 0.25 + 0.01 * elapsed;
