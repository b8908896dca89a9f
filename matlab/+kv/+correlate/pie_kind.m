function kind = pie_kind(mode)
%PIE_KIND  The correlator's kind that gives korvane_correlate's Kind 'pie'
%   in a mode: single and dual 'cross' (ch1xch2, and ch2xch1 in dual: the
%   PIE cross-correlations of laser 1's window on detector 1 with laser 2's
%   on detector 2), quad 'auto' (ch1xch1 and ch2xch2, each window's
%   autocorrelation, then ch1xch2 and ch2xch1, as korvane_fccs takes them).
if strcmpi(mode, 'quad')
  kind = 'auto';
else
  kind = 'cross';
end
