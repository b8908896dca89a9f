function reached = reached(tau, elapsed)
%REACHED  The lags a measurement of elapsed seconds holds data for.
%   A lag tau of a stage whose channels are delta apart is the sum over
%   M = floor(elapsed/delta) - tau/delta pairs of complete bins. With M = 0
%   there is nothing; with M = 1 the symmetric normalisation gives exactly
%   1 whatever was measured. So a lag holds data once M >= 2, that is once
%   elapsed >= tau + 2 delta. delta is the step from the lag before (the
%   first lag's own value for the first). The library reports elapsed as a
%   float, hence the small allowance.
reached = elapsed * (1 + 1e-6) >= kv.measure.reach(tau);
