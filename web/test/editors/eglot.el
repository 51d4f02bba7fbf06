;;; eglot.el --- Emacs's eglot against vosk-korvo lsp, in batch  -*- lexical-binding: t -*-
;; The missing-target diagnostic of `10 goto 30', gone once `30 end' is added; go to definition
;; from the 30 to line 30; the references of line 30.  Each finding is a line on standard output.
;; Run: VOSK_KORVO=... VOSK_LISTING=... emacs --batch -Q -l eglot.el
;; Debian's elpa-eglot (and the newer project and xref it needs) are packages of the system.
;; -Q leaves out the site start-up that names their folder.
(require 'package)
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'flymake)
(require 'xref)

(defun vosk-say (format-string &rest args)
  (princ (concat (apply #'format format-string args) "\n")))

(defun vosk-wait (predicate what)
  "Let the server's messages in until PREDICATE holds, for 15 seconds at most."
  (let ((deadline (+ (float-time) 15)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (unless (funcall predicate) (error "Timed out: %s" what))))

(define-derived-mode korvo-basic-mode prog-mode "Korvo"
  "Korvo BASIC listings, one character a byte.")

(condition-case failure
    (let* ((listing (getenv "VOSK_LISTING"))
           (directory (file-name-directory listing))
           (project-find-functions (list (lambda (_) (cons 'transient directory))))
           (eglot-server-programs
            `((korvo-basic-mode . ("node" ,(getenv "VOSK_KORVO") "lsp" "--stdio"))))
           (eglot-send-changes-idle-time 0.1))
      ;; A listing is one character a byte: read as Latin-1.
      (let ((coding-system-for-read 'latin-1))
        (find-file listing))
      (korvo-basic-mode)
      ;; As M-x eglot starts it (eglot-ensure waits for a command loop, which batch has not).
      (apply #'eglot (eglot--guess-contact))
      (vosk-wait (lambda () (eglot-current-server)) "the server")
      (flymake-mode 1)
      (vosk-wait (lambda () (flymake-diagnostics)) "diagnostics")
      (dolist (d (flymake-diagnostics))
        (let ((begin (flymake-diagnostic-beg d)))
          (vosk-say "diagnostic %d:%d %s" (line-number-at-pos begin)
                    (save-excursion (goto-char begin) (1+ (current-column)))
                    (flymake-diagnostic-text d))))
      (goto-char (point-max))
      (insert "30 end\n")
      ;; What eglot's idle timer does once the typing stops (batch Emacs is never idle).
      (eglot--signal-textDocument/didChange)
      (vosk-wait (lambda () (null (flymake-diagnostics))) "the diagnostic to go")
      (vosk-say "diagnostics none")
      ;; From the 30 of `10 goto 30' to its line.
      (goto-char (point-min))
      (forward-char 8)
      (xref-find-definitions (xref-backend-identifier-at-point (xref-find-backend)))
      (vosk-say "definition %d %s" (line-number-at-pos)
                (buffer-substring-no-properties (line-beginning-position) (line-end-position)))
      (dolist (ref (xref-backend-references (xref-find-backend)
                                            (xref-backend-identifier-at-point (xref-find-backend))))
        (let ((location (xref-item-location ref)))
          (vosk-say "reference %d:%d" (xref-location-line location)
                    (1+ (save-excursion (goto-char (xref-location-marker location)) (current-column))))))
      (eglot-shutdown (eglot-current-server)))
  (error (vosk-say "failed %s" (error-message-string failure))))
